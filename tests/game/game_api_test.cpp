/*
 * Runs the game's calls against a local HTTP server and compares the raw request lines and bodies
 * with exact strings, which pins parameter order, escaping and the running call number. The
 * fixture's server replies with whatever answer_ holds at that moment, so a test sets answer_
 * first, makes the call and then reads back the last request. Calls to /api/ end with c,
 * client_version and client_token, while the two cgi calls carry g_tk and leave the call count
 * alone. A failed call must leave the caller's answer string as it was.
 */
#include "game/game_api.h"

#include <gtest/gtest.h>

#include <functional>

#include "raw_http_server.h"
#include "transport/codepage.h"
#include "transport/gtk.h"
#include "transport/platform_session.h"
#include "transport/services.h"

namespace kelvarin {
namespace {

using testing::RawHttpServer;

class GameApiTest : public ::testing::Test {
protected:
    PlatformSession session_;

    void SetUp() override {
        session_.SetServices(Services::AllAt(server_.host()));
        // This number comes back as g_tk=12345 in the cgi request lines; the /api/ bodies do not
        // carry it.
        session_.SetToken(12345);
    }
    void TearDown() override {}

    // EXPECT_FALSE records a failure but does not stop the function, so the empty case needs its
    // own return: back() on an empty list is undefined.
    RawHttpServer::Request LastRequest() const {
        const auto requests = server_.requests();
        EXPECT_FALSE(requests.empty());
        return requests.empty() ? RawHttpServer::Request{} : requests.back();
    }

    // Must stay declared before server_, whose handler reads it. Members are destroyed in reverse
    // order, so the server goes first and its handler cannot reach a dead answer_.
    testing::SharedText answer_{RawHttpServer::Answer(R"({"mc":0})")};
    RawHttpServer server_{[this](const RawHttpServer::Request&) { return answer_.get(); }};
};

TEST_F(GameApiTest, EveryApiCallInItsExactForm) {
    GameApi action{session_};
    action.clientVersion = "1.1.57";
    action.clientToken = 1300000000;
    Place slot;
    slot.ownerUid = "F1";
    slot.place = 2;
    Car car;
    car.garageId = 31;

    using Call = std::function<bool(std::string&)>;
    // Pairs a call with the body expected in front of the client values. All rows share one
    // GameApi, so a row's position is also its call number. The PlaceCar rows expect "." and "_"
    // as %2E and %5F, whereas the other rows keep them plain, and they send props with no value
    // for 0 and -3.
    const std::pair<Call, std::string> calls[] = {
        {[&](std::string& a) { return action.ReportLoadEnd(a); },
         "method=application.statistics&action=load_flash_end"},
        {[&](std::string& a) { return action.GetScene("F7", false, a); },
         "type=0&method=user.scene"},
        {[&](std::string& a) { return action.GetScene("F7", true, a); },
         "type=1&uid=F7&method=user.scene"},
        {[&](std::string& a) { return action.ShowDailyGuide(a); }, "method=daily_guide.show"},
        {[&](std::string& a) { return action.SignIn(a); }, "method=daily_guide.sign_in"},
        {[&](std::string& a) { return action.ShowCars("U1", a); }, "uid=U1&method=car.show"},
        {[&](std::string& a) { return action.FindReport(a); }, "method=friend.find_report"},
        {[&](std::string& a) { return action.PlaceCar(24, slot, car, a); },
         "props=24&method=park%2Eplacing&place=2&garage%5Fid=31&uid=F1"},
        {[&](std::string& a) { return action.PlaceCar(0, slot, car, a); },
         "props=&method=park%2Eplacing&place=2&garage%5Fid=31&uid=F1"},
        {[&](std::string& a) { return action.PlaceCar(-3, slot, car, a); },
         "props=&method=park%2Eplacing&place=2&garage%5Fid=31&uid=F1"},
        {[&](std::string& a) { return action.SaveParts(2, a); }, "idx=2&method=almanac.save_parts"},
        {[&](std::string& a) { return action.TicketCar(slot, true, a); },
         "type=1&place=2&method=friend.stick_bill"},
        {[&](std::string& a) { return action.TicketCar(slot, false, a); },
         "type=0&place=2&method=friend.stick_bill"},
        {[&](std::string& a) { return action.ReportCar(slot, "F5", a); },
         "place=2&method=friend.report&uid=F5"},
        {[&](std::string& a) { return action.UseProp(a); }, "prop_id=48&method=props.props_use"},
        {[&](std::string& a) { return action.CallApi("", a); }, ""},
    };
    // Goes up once per row: the first of the sixteen calls ends in c=0, the last in c=15.
    int c = 0;
    for (const auto& [call, body] : calls) {
        std::string answer;
        ASSERT_TRUE(call(answer)) << body;
        EXPECT_EQ(answer, R"({"mc":0})");
        const auto request = LastRequest();
        EXPECT_EQ(request.requestLine(), "POST /api/ HTTP/1.0");
        const std::string client =
            "c=" + std::to_string(c++) + "&client_version=1.1.57&client_token=1300000000";
        // The CallApi row has no parameters of its own, so its body starts directly with c= and
        // must have no leading "&".
        EXPECT_EQ(request.body, body.empty() ? client : body + "&" + client);
    }
    EXPECT_EQ(action.callCount, c);
}

TEST_F(GameApiTest, AFreshObjectCountsFromZeroAndAFailedCallUsesUpItsNumber) {
    GameApi action{session_};
    std::string answer = "kept";
    // This answer does have a body, yet the status alone makes the call fail and "busy" must not
    // reach the caller.
    answer_ = RawHttpServer::Answer("busy", 500);
    EXPECT_FALSE(action.SignIn(answer));
    EXPECT_EQ(answer, "kept");
    // Client fields that were not set are still sent, as an empty version and a token of 0.
    EXPECT_EQ(LastRequest().body, "method=daily_guide.sign_in&c=0&client_version=&client_token=0");

    answer_ = "";  // the connection closes without an answer
    EXPECT_FALSE(action.SignIn(answer));
    EXPECT_EQ(answer, "kept");

    answer_ = RawHttpServer::Answer(R"({"mc":0})");
    ASSERT_TRUE(action.SignIn(answer));
    // The 500 answer used number 0 and the dropped connection used 1, so the first success is
    // number 2.
    EXPECT_EQ(LastRequest().body, "method=daily_guide.sign_in&c=2&client_version=&client_token=0");
}

TEST_F(GameApiTest, TheAnswerIsHandedBackAsTheBytesTheGameSent) {
    // Legacy text, a raw UTF-8 nick and whatever follows a 0 byte.
    const std::string bytes = "{\"n\":\"" + WideToAnsi("车位") + "\",\"o\":\"王五\"}";
    // The 0 byte is added as a counted string because a plain literal would end there. The result
    // is compared with bytes alone: the answer stops before the 0 byte, and both encodings in
    // front of it stay unconverted.
    answer_ = RawHttpServer::Answer(bytes + std::string(1, '\0') + "tail");
    GameApi action{session_};
    std::string answer;
    ASSERT_TRUE(action.FindReport(answer));
    EXPECT_EQ(answer, bytes);
}

TEST_F(GameApiTest, OutsideTextCannotAddParameters) {
    GameApi action{session_};
    // Sent unescaped, this would put a second c into the body. The "&" and "=" have to arrive as
    // %26 and %3D, here and in the account ids below.
    action.clientVersion = "1.0&c=99";
    Place slot;
    slot.ownerUid = "F1&uid=F2";
    std::string answer;
    ASSERT_TRUE(action.GetScene("F7&type=0", true, answer));
    EXPECT_EQ(LastRequest().body,
              "type=1&uid=F7%26type%3D0&method=user.scene&c=0&client_version=1.0%26c%3D99&client_"
              "token=0");
    // The uid sent is the second argument, not the slot's owner: the table above passes F5 with a
    // slot owned by F1 and expects uid=F5.
    ASSERT_TRUE(action.ReportCar(slot, slot.ownerUid, answer));
    EXPECT_EQ(LastRequest().body,
              "place=0&method=friend.report&uid=F1%26uid%3DF2&c=1&client_version=1.0%26c%3D99&"
              "client_token=0");
}

TEST_F(GameApiTest, TheCgiCallsCarryTheTokenInsteadOfTheClientValues) {
    GameApi action{session_};
    std::string answer;
    answer_ = RawHttpServer::Answer(R"(PARKER.MESSAGE.giftCallback("0",{"daygift":1});)");
    ASSERT_TRUE(action.GetVipGift(answer));
    EXPECT_EQ(answer, R"(PARKER.MESSAGE.giftCallback("0",{"daygift":1});)");
    auto request = LastRequest();
    EXPECT_EQ(request.requestLine(),
              "GET /cgi-bin/parker_user_vipgift?action=1&output=1&callback=PARKER.MESSAGE."
              "giftCallback&g_tk=12345 HTTP/1.0");
    EXPECT_EQ(request.body, "");

    // The test drive's answer is UTF-8 XML: it must come back unconverted.
    const std::string xml =
        R"(<?xml version="1.0" encoding="utf-8"?><QQHOME code="0" msg="试驾成功"/>)";
    answer_ = RawHttpServer::Answer(xml);
    // The first argument is sent as color and the second as carno. The token stays in the request
    // line although the form itself is posted.
    ASSERT_TRUE(action.UsePropCgi(3, 12, answer));
    EXPECT_EQ(answer, xml);
    request = LastRequest();
    EXPECT_EQ(request.requestLine(), "POST /cgi-bin/parker_props_use?g_tk=12345 HTTP/1.0");
    EXPECT_EQ(request.body, "item=50&subitem=50&subtype=2&uid=50&color=3&carno=12");
    // Since the cgi calls take no number, mixing them in leaves no gap in the c sequence of the
    // /api/ calls.
    EXPECT_EQ(action.callCount, 0);

    answer_ = RawHttpServer::Answer("", 404);
    answer = "kept";
    EXPECT_FALSE(action.GetVipGift(answer));
    EXPECT_FALSE(action.UsePropCgi(1, 1, answer));
    EXPECT_EQ(answer, "kept");
}

}  // namespace
}  // namespace kelvarin
