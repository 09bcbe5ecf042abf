/*
 * Checks how a session gets started: picking quoted values out of loose script text, reading the
 * frame answer and the canvas page, building both request paths, and then the same steps over
 * HTTP. The parsing tests are tables of cases run against plain functions. The wire tests share a
 * fixture whose session points at a local server, and each sets the next answer before it makes a
 * call. In the main wire test the credentials read from the frame answer are passed on to the
 * canvas request, so the two calls must run in that order.
 */
#include "game/bootstrap.h"

#include <gtest/gtest.h>

#include "raw_http_server.h"
#include "text_match.h"
#include "transport/codepage.h"
#include "transport/gtk.h"
#include "transport/platform_session.h"
#include "transport/services.h"

namespace kelvarin {
namespace {

using testing::RawHttpServer;

using testing::DigitsBetween;

// The search is by text, not by JSON structure. When the key stands in its own quotes, its closing
// quote is skipped, so "uid":7 goes on to the next quoted text, n. Inside client_uid the quote
// that ends the longer word already counts as the first of the pair, and the value is the colon
// before "a".
TEST(QuotedValueAfter, TakesWhatStandsBetweenTheNextTwoQuotes) {
    struct Case {
        const char* name;
        std::string text;
        const char* key;
        bool found;
        std::string value;
    };
    const Case cases[] = {
        {"quoted key", R"({"uid":"U9","x":"y"})", "uid", true, "U9"},
        {"bare key with an equals sign", R"({uid = "U9"})", "uid", true, "U9"},
        {"quoted key with a bare value takes the next quoted text", R"({"uid":7,"n":"x"})", "uid",
         true, "n"},
        {"first occurrence, even inside a longer word", R"({"client_uid":"a","uid":"b"})", "uid",
         true, ":"},
        {"a bare value takes the next quoted text", R"({server_time:1300,"x":"y"})", "server_time",
         true, "x"},
        {"empty value", R"(uid:"")", "uid", true, ""},
        {"legacy text", "name:\"" + WideToAnsi("停车") + "\"", "name", true, "停车"},
        {"missing key", R"({"a":"b"})", "uid", false, "unchanged"},
        {"no quote after the key", R"({"a":"b",uid:1})", "uid", false, "unchanged"},
        {"no closing quote", R"({uid:"abc)", "uid", false, "unchanged"},
    };
    for (const auto& c : cases) {
        // The preset text shows that a failed search leaves the caller's value alone, while an
        // empty pair of quotes does overwrite it.
        std::string value = "unchanged";
        EXPECT_EQ(QuotedValueAfter(c.text, c.key, value), c.found) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
    }
}

// Only the text between the braces is parsed, which is how the script call around the JSON falls
// away. A missing data member is accepted with an empty openid, but data of the wrong kind is
// refused. The refused case carries full credentials, so it is ret alone that turns it down.
TEST(Bootstrap, TheFrameAnswer) {
    struct Case {
        const char* name;
        std::string answer;
        bool ok;
        const char* openid;
    };
    const Case cases[] = {
        {"wrapped in a script call",
         R"(_Callback({"ret":0,"data":{"openid":"OID","openkey":"OKEY","pfkey":"PF"}});)", true,
         "OID"},
        {"no data", R"({"ret":0})", true, ""},
        {"credentials of another kind", R"({"ret":0,"data":{"openid":5}})", true, ""},
        {"a text ret reads as 0", R"({"ret":"1","data":{"openid":"A"}})", true, "A"},
        {"refused", R"({"ret":-1,"data":{"openid":"OID","openkey":"K","pfkey":"P"}})", false, ""},
        {"data of another kind", R"({"ret":0,"data":"x"})", false, ""},
        {"no braces", "error", false, ""},
        {"braces the wrong way round", "}{", false, ""},
        {"no JSON between them", "{not json}", false, ""},
        {"empty", "", false, ""},
    };
    for (const auto& c : cases) {
        std::string openid;
        std::string openkey;
        std::string pfkey;
        EXPECT_EQ(ParseFrameAnswer(c.answer, openid, openkey, pfkey), c.ok) << c.name;
        // On failure nothing is asserted about the three outputs, so callers should not read them
        // then.
        if (c.ok) {
            EXPECT_EQ(openid, c.openid) << c.name;
        }
    }
}

// The block ends at the first closing brace after the marker. With o:{a:1} inside, the cut falls
// right after the 1, so client_version is lost while uid, which stands earlier, is still found.
// The marker must have some text before it, and braces that come before the marker do not count.
TEST(Bootstrap, TheCanvasPagesAppEnvBlock) {
    struct Case {
        const char* name;
        std::string page;
        bool ok;
        const char* uid;
        const char* clientVersion;
        std::int32_t serverTime;
    };
    const Case cases[] = {
        {"quoted values",
         "<html><script>var app_env = {uid:\"U42\", client_version:\"1.1.57\", "
         "server_time:\"1300000000\"};</script>",
         true, "U42", "1.1.57", 1300000000},
        {"server time as a bare number",
         "<p>var app_env = {\"uid\":\"U42\",\"server_time\":1300000000}</p>", true, "U42", "", 0},
        {"a block cut at its first closing brace",
         "x var app_env={uid:\"U1\",o:{a:1},client_version:\"9\"}", true, "U1", "", 0},
        {"nothing in the block", "x var app_env = {}", true, "", "", 0},
        {"no block marker", "<html>{uid:\"U1\"}</html>", false, "", "", 0},
        {"the marker at the very start", "var app_env = {uid:\"U1\"}", false, "", "", 0},
        {"no braces after the marker", "{uid:\"U1\"} var app_env = 1;", false, "", "", 0},
    };
    for (const auto& c : cases) {
        // The old values must be gone after a success: a field the block lacks becomes empty or 0,
        // and so does a server time written without quotes.
        std::string uid = "old";
        std::string clientVersion = "old";
        std::int32_t serverTime = -1;
        EXPECT_EQ(ParseCanvasPage(c.page, uid, clientVersion, serverTime), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(uid, c.uid) << c.name;
            EXPECT_EQ(clientVersion, c.clientVersion) << c.name;
            EXPECT_EQ(serverTime, c.serverTime) << c.name;
        }
    }
}

TEST(Bootstrap, RequestPaths) {
    // The second argument is written as the digits after "0.", so 42 gives r=0.42 and 0 gives
    // r=0.0.
    EXPECT_EQ(FrameCredentialsPath(12345, 42),
              "/cgi-bin/qzapps/appframe.cgi?appid=347&qz_ver=6&pf=qzone&g_tk=12345&r=0.42");
    // The token is printed as an unsigned 32-bit number, so -1 becomes 4294967295.
    EXPECT_EQ(FrameCredentialsPath(-1, 0),
              "/cgi-bin/qzapps/appframe.cgi?appid=347&qz_ver=6&pf=qzone&g_tk=4294967295&r=0.0");
    // Hyphen, underscore, dot and tilde pass unescaped, and an empty pfkey keeps its parameter
    // with nothing after the equals sign.
    EXPECT_EQ(AppCanvasPath("0A1B", "F00D-ka_b.c~", ""),
              "/?qz_height=950&openid=0A1B&openkey=F00D-ka_b.c~&pf=qzone&pfkey=&qz_ver=6&"
              "appcanvas=1&params=&via=QZ.MYAPP");
    // Text from the platform's answer cannot add a parameter or change the path.
    EXPECT_EQ(AppCanvasPath("a&pf=x", "k/../..#", "p q"),
              "/?qz_height=950&openid=a%26pf%3Dx&openkey=k%2F..%2F..%23&pf=qzone&pfkey=p%20q&qz_"
              "ver=6&appcanvas=1&params=&via=QZ.MYAPP");
}

// Points all services of one session at a local server that replies with whatever answer_ holds at
// that moment. server_ is declared last, so it is built after answer_ and destroyed before it, and
// its handler never reads a text that is gone.
class BootstrapTest : public ::testing::Test {
protected:
    PlatformSession session_;

    void SetUp() override {
        session_.SetServices(Services::AllAt(server_.host()));
        session_.SetToken(5381);
    }
    void TearDown() override {}

    testing::SharedText answer_;
    RawHttpServer server_{[this](const RawHttpServer::Request&) { return answer_.get(); }};
};

TEST_F(BootstrapTest, TheFrameAndTheCanvasOverTheWire) {
    answer_ = RawHttpServer::Answer(
        R"(callback({"ret":0,"data":{"openid":"OID","openkey":"OKEY","pfkey":"PFK"}});)");
    std::string openid;
    std::string openkey;
    std::string pfkey;
    ASSERT_TRUE(GetFrameCredentials(session_, openid, openkey, pfkey));
    EXPECT_EQ(openid, "OID");
    EXPECT_EQ(openkey, "OKEY");
    EXPECT_EQ(pfkey, "PFK");
    auto request = server_.requests().back();
    // The digits after r=0. are chosen inside the call, so the line is pinned at both ends and
    // only the form of the part between is checked.
    EXPECT_TRUE(
        DigitsBetween(request.requestLine(),
                      "GET /cgi-bin/qzapps/appframe.cgi?appid=347&qz_ver=6&pf=qzone&g_tk=5381&r=0.",
                      " HTTP/1.0", 1, 5))
        << request.requestLine();
    for (const auto& line : request.headerLines()) {
        // rfind with position 0 can match only at the start of the line, so this reads as "does
        // not begin with Referer:".
        EXPECT_NE(line.rfind("Referer:", 0), 0u) << line;
    }

    answer_ = RawHttpServer::Answer(
        "<html><script>var app_env = {uid:\"U42\",client_version:\"1.1.57\",server_time:\"1300\"};"
        "</script></html>");
    std::string uid;
    std::string clientVersion;
    std::int32_t serverTime = 0;
    ASSERT_TRUE(GetAppCanvas(session_, openid, openkey, pfkey, uid, clientVersion, serverTime));
    EXPECT_EQ(uid, "U42");
    EXPECT_EQ(clientVersion, "1.1.57");
    EXPECT_EQ(serverTime, 1300);
    EXPECT_EQ(server_.requests().back().requestLine(),
              "GET /?qz_height=950&openid=OID&openkey=OKEY&pf=qzone&pfkey=PFK&qz_ver=6&appcanvas=1&"
              "params=&via=QZ.MYAPP HTTP/1.0");

    // The text has neither braces nor the block marker, and the status is an error, so both calls
    // have to report failure.
    answer_ = RawHttpServer::Answer("gone", 404);
    EXPECT_FALSE(GetFrameCredentials(session_, openid, openkey, pfkey));
    EXPECT_FALSE(GetAppCanvas(session_, openid, openkey, pfkey, uid, clientVersion, serverTime));
}

TEST_F(BootstrapTest, TheLoadEndReportIsTheSessionsFirstCall) {
    answer_ = RawHttpServer::Answer(R"({"mc":0})");
    GameApi action{session_};
    action.clientVersion = "1.1.57";
    action.clientToken = 1300;
    EXPECT_TRUE(ReportLoadEnd(action));
    // The whole body is compared, so the order of the fields matters as well as their values.
    EXPECT_EQ(server_.requests().back().body,
              "method=application.statistics&action=load_flash_end&c=0&client_version=1.1.57&"
              "client_token=1300");
    // With an empty answer there is not even a status line to read, and the report counts as
    // failed.
    answer_ = "";
    EXPECT_FALSE(ReportLoadEnd(action));
}

}  // namespace
}  // namespace kelvarin
