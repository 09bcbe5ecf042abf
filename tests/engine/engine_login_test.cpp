// Game login, own refresh and daily chores against scripted game answers.
#include <gtest/gtest.h>

#include "engine/known_friends.h"
#include "engine/logic_trellvox.h"
#include "game/server_time.h"
#include "recording_view.h"
#include "script_clock.h"
#include "scripted_game.h"

namespace kelvarin::test {
namespace {

class EngineLoginTest : public ::testing::Test {
protected:
    void SetUp() override { serverTimeOffset = 0; }
    void TearDown() override { serverTimeOffset = 0; }

    Json::Value Scene(std::int32_t assets = 500) {
        return ScriptedGame::OwnScene(clock_.NowSeconds(), assets);
    }

    ScriptedGame game_;
    ScriptClock clock_;
    RecordingView view_{[this] { return clock_.Elapsed(); }};
    AccountRecord account_;
    LogicTrellvox engine_{view_, clock_, account_};
};

TEST_F(EngineLoginTest, ConfigurationFillsTheModelAndMessageTables) {
    engine_.LoadGameConfig();
    ASSERT_EQ(engine_.carTypeList.size(), 1u);
    EXPECT_EQ(engine_.carTypeList[0]->name, "奥拓");
    EXPECT_EQ(engine_.carTypeList[0]->rate, 3);
    ASSERT_EQ(engine_.carTypeById.count(7), 1u);
    EXPECT_EQ(engine_.carTypeById.at(7), engine_.carTypeList[0].get());
    EXPECT_EQ(engine_.messageByCode.at(5), "车位已满");
}

TEST_F(EngineLoginTest, GameSignInKeepsTheCanvasValuesForTheSession) {
    ASSERT_EQ(engine_.GameSignIn(), 0);
    EXPECT_TRUE(engine_.SignedIn());
    EXPECT_EQ(view_.Logs(), std::vector<std::string>{"登录抢车位成功！"});
    EXPECT_EQ(engine_.myUid, ScriptedGame::kUid);
    EXPECT_EQ(engine_.session.clientVersion, ScriptedGame::kClientVersion);
    EXPECT_EQ(engine_.session.clientToken, ScriptedGame::kCanvasTime);
    EXPECT_EQ(game_.ApiMethods(), std::vector<std::string>{"application.statistics"});
    EXPECT_EQ(game_.LastApiBody(),
              "method=application.statistics&action=load_flash_end&c=0&client_version=1.1.57"
              "&client_token=1765848000");
}

TEST_F(EngineLoginTest, AFailedGameSignInNamesTheStepThatFailed) {
    struct Case {
        const char* name;
        std::function<void(ScriptedGame&)> breakIt;
        const char* logged;
    };
    const Case cases[] = {
        {"frame unreachable", [](ScriptedGame& g) { g.FailFrames(1); }, "获取登录信息失败"},
        {"frame refused", [](ScriptedGame& g) { g.SetFrame(R"(_Callback({"ret":-1}))"); },
         "获取登录信息失败"},
        {"canvas without its values",
         [](ScriptedGame& g) { g.SetCanvas("<html>no environment here</html>"); },
         "获取首页信息失败"},
        {"load report unreachable",
         [](ScriptedGame& g) { g.SetApiRaw("application.statistics", ""); }, "登录抢车位失败"},
    };
    for (const Case& c : cases) {
        ScriptedGame game;  // one of its own, so that no broken step leaks into the next case
        c.breakIt(game);
        RecordingView view([] { return 0.0; });
        LogicTrellvox engine(view, clock_, account_);
        EXPECT_EQ(engine.GameSignIn(), -1) << c.name;
        EXPECT_EQ(view.Logs(), std::vector<std::string>{c.logged}) << c.name;
        EXPECT_FALSE(engine.SignedIn()) << c.name;
    }
}

std::vector<std::string> Uids(const FriendList& friends) {
    std::vector<std::string> uids;
    for (const auto& entry : friends) {
        uids.push_back(entry->uid);
    }
    return uids;
}

TEST_F(EngineLoginTest, RefreshOrdersFriendsByAssetsKeepingTiesInOrderAndRanksTheUser) {
    Json::Value scene = Scene(500);
    Json::Value& friends = scene["data"]["friend"];
    friends["21"] = ScriptedGame::Friend("甲", 100);
    friends["22"] = ScriptedGame::Friend("乙", 700);
    friends["23"] = ScriptedGame::Friend("丙", 300);
    friends["24"] = ScriptedGame::Friend("丁", 900);
    friends["25"] = ScriptedGame::Friend("戊", 700);
    game_.SetApi("user.scene", scene);
    engine_.RefreshUser();

    EXPECT_EQ(Uids(engine_.friendList), (std::vector<std::string>{"24", "22", "25", "23", "21"}));
    EXPECT_EQ(engine_.userInfo.rank, 4);
    ASSERT_EQ(engine_.friendsByUid.size(), 5u);
    EXPECT_EQ(engine_.friendsByUid.at("25")->name, "戊");
    EXPECT_EQ(engine_.userInfo.name, "测试玩家");
    EXPECT_EQ(engine_.userInfo.gold, 12345);
    EXPECT_EQ(view_.Count("userinfo"), 1u);
    EXPECT_TRUE(view_.Logs().empty());
    const auto known = knownFriends.Snapshot();
    ASSERT_EQ(known.count("22"), 1u);
    EXPECT_EQ(known.at("22").nick, "乙");

    // Richer than every friend.
    game_.SetApi("user.scene", [&] {
        Json::Value richer = scene;
        richer["user"]["assets"] = 1000;
        return richer;
    }());
    engine_.RefreshUser();
    EXPECT_EQ(engine_.userInfo.rank, 1);
}

TEST_F(EngineLoginTest, RefreshTakesGiftClockAndCardsAndRemindsOfUnusedDoubleCards) {
    account_.Update([](AccountSettings& a) { a.useDoubleCard = false; });
    Json::Value scene = Scene();
    scene["server_time"] = Json::Int64{clock_.NowSeconds() - 100};
    scene["daily_gift"]["gold"] = 200;
    scene["data"]["friend"]["31"] = ScriptedGame::Friend("甲", 100);
    Json::Value& props = scene["data"]["package"]["props"]["props"];
    props["24"]["num"] = 2;
    props["48"]["num"] = 3;
    props["50"]["num"] = 1;
    game_.SetApi("user.scene", scene);
    engine_.RefreshUser();

    EXPECT_EQ(view_.Logs(),
              (std::vector<std::string>{"【登录礼包】【金币 +200】",
                                        "*提示: 如需使用双倍卡，请在“设置”里勾选“使用双倍卡”."}));
    EXPECT_EQ(serverTimeOffset.load(), 100);
    EXPECT_EQ(engine_.userInfo.doubleCards, 2);
    EXPECT_EQ(engine_.userInfo.deconfisCards, 3);
    EXPECT_EQ(engine_.userInfo.tryCarCards, 1);

    // A card kind the answer leaves out keeps its count; friends of the wrong kind keep the list.
    scene["daily_gift"]["gold"] = 0;
    props = Json::Value(Json::objectValue);
    props["24"]["num"] = 1;
    scene["data"]["friend"] = Json::Value(Json::arrayValue);
    game_.SetApi("user.scene", scene);
    account_.Update([](AccountSettings& a) { a.useDoubleCard = true; });
    view_.Clear();
    engine_.RefreshUser();
    EXPECT_TRUE(view_.Logs().empty());
    EXPECT_EQ(engine_.userInfo.doubleCards, 1);
    EXPECT_EQ(engine_.userInfo.deconfisCards, 3);
    EXPECT_EQ(Uids(engine_.friendList), std::vector<std::string>{"31"});

    // Cards of the wrong kind end the refresh before the panel hears of it.
    scene["data"]["package"]["props"]["props"] = "none";
    scene["user"]["gold"] = 999;
    game_.SetApi("user.scene", scene);
    view_.Clear();
    engine_.RefreshUser();
    EXPECT_EQ(engine_.userInfo.gold, 999);
    EXPECT_EQ(view_.Count("userinfo"), 0u);
}

TEST_F(EngineLoginTest, AFailedRefreshKeepsWhatTheEngineKnew) {
    Json::Value scene = Scene();
    scene["data"]["friend"]["31"] = ScriptedGame::Friend("甲", 100);
    game_.SetApi("user.scene", scene);
    engine_.RefreshUser();
    ASSERT_EQ(engine_.friendList.size(), 1u);

    struct Case {
        const char* answer;
        std::vector<std::string> logged;
    };
    const Case cases[] = {
        {"", {}},  // no answer at all: quietly
        {"<html>busy</html>", {"获取用户信息失败！"}},
        {R"({"mc":5,"user":{"gold":1}})", {"错误：服务器忙！"}},
    };
    for (const Case& c : cases) {
        game_.SetApiRaw("user.scene", c.answer);
        view_.Clear();
        engine_.RefreshUser();
        EXPECT_EQ(view_.Logs(), c.logged) << c.answer;
        EXPECT_EQ(engine_.userInfo.gold, 12345) << c.answer;
        EXPECT_EQ(engine_.friendList.size(), 1u) << c.answer;
    }
}

TEST_F(EngineLoginTest, DailyChoresAskFirstAndSignInOnlyWhenNotYetDone) {
    Json::Value done;
    done["mc"] = 0;
    done["daily_guide"]["is_sign_in"] = 1;
    game_.SetApi("daily_guide.show", done);
    engine_.DailyChores();
    EXPECT_EQ(view_.Logs(), std::vector<std::string>{"今日已签到"});
    EXPECT_EQ(game_.ApiMethods(), std::vector<std::string>{"daily_guide.show"});

    done["daily_guide"]["is_sign_in"] = 0;
    game_.SetApi("daily_guide.show", done);
    view_.Clear();
    engine_.DailyChores();
    EXPECT_EQ(view_.Logs(), std::vector<std::string>{"【签到】成功！"});
    EXPECT_EQ(game_.ApiMethods(), (std::vector<std::string>{"daily_guide.show", "daily_guide.show",
                                                            "daily_guide.sign_in"}));
    EXPECT_EQ(game_.Requests("/cgi-bin/parker_user_vipgift"), 0u);  // not a red-diamond member
}

TEST_F(EngineLoginTest, DailyChoresReportRefusalsAndStillCollectTheGift) {
    engine_.messageByCode[5] = "车位已满";
    engine_.userInfo.redVip = 2;
    struct Case {
        const char* guide;
        const char* signIn;
        const char* logged;
    };
    const Case cases[] = {
        {"not json", R"({"mc":0})", "获取登录信息失败！"},
        {R"({"mc":5})", R"({"mc":0})", "错误： 车位已满  code：5"},
        {R"({"mc":0,"daily_guide":{"is_sign_in":0}})", "not json", "获取登录信息失败！"},
        {R"({"mc":0,"daily_guide":{"is_sign_in":0}})", R"({"mc":5})", "错误： 车位已满  code：5"},
    };
    size_t gifts = 0;
    for (const Case& c : cases) {
        game_.SetApiRaw("daily_guide.show", c.guide);
        game_.SetApiRaw("daily_guide.sign_in", c.signIn);
        view_.Clear();
        engine_.DailyChores();
        EXPECT_EQ(view_.Logs(), std::vector<std::string>{c.logged}) << c.guide << " " << c.signIn;
        EXPECT_EQ(game_.Requests("/cgi-bin/parker_user_vipgift"), ++gifts);
    }
}

}  // namespace
}  // namespace kelvarin::test
