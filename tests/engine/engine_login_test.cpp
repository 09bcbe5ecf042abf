// Game login, own refresh and daily chores against scripted game answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "engine/game_engine.h"
#include "engine/known_friends.h"
#include "engine_test_access.h"
#include "game/server_time.h"
#include "recording_view.h"
#include "script_clock.h"
#include "scripted_game.h"

namespace kelvarin::test {
namespace {

// Drives one engine against a scripted game on a clock the tests move by hand. Start is not
// called: a test invokes sign-in, refresh or chores through Access, then reads the outcome through
// Inspect, the view's log lines and the requests the game recorded. For the retry tests,
// DailyChores leaves records in the engine's queue, QueuedIn reads how long they wait, and RunNext
// moves the clock to the earliest one and runs what is due. The server time offset is shared by
// the whole process, so it is reset around each test.
class EngineLoginTest : public ::testing::Test {
protected:
    // The offset outlives the engine, and a refresh sets it from the scene's server_time.
    // Resetting on both sides keeps a test from inheriting a shifted clock and from handing one
    // on.
    void SetUp() override { ResetServerTime(); }
    void TearDown() override { ResetServerTime(); }

    // The server time equals the clock's own, so a refresh from this scene leaves the offset at
    // zero unless a test overwrites server_time.
    Json::Value Scene(std::int32_t assets = 500) {
        return ScriptedGame::OwnScene(clock_.NowSeconds(), assets);
    }

    // The dues of the queued records of a kind, counted from `from`.
    std::vector<std::int64_t> QueuedIn(ActionKind kind, std::int64_t from) const {
        std::vector<std::int64_t> dues;
        for (const auto& record : Inspect(engine_).scheduledActions()) {
            if (record->kind == kind) {
                // QueueDaily marks the repeating chore with 1. A retry carrying that mark would
                // come round every day as well, so the kinds asked for here must be without it.
                EXPECT_NE(record->repeat, 1);
                dues.push_back(record->due - from);
            }
        }
        return dues;
    }

    // Moves the clock to the earliest queued record, on a whole second, and runs the queue;
    // returns the server time it ran at.
    std::int64_t RunNext() {
        // Dues and server time are whole seconds. Starting from a whole second, an advance by
        // their difference lands exactly on the due second, and the waits measured from the
        // returned time come out exact.
        const auto past =
            std::chrono::duration_cast<std::chrono::milliseconds>(clock_.Now().time_since_epoch()) %
            1000;
        if (past.count() != 0) {
            clock_.Advance(std::chrono::milliseconds{1000} - past);
        }
        // Stays at this value when the queue is empty; the clock is then not moved on to any due,
        // and the run below has nothing to do.
        std::int64_t due = INT64_MAX;
        for (const auto& record : Inspect(engine_).scheduledActions()) {
            due = std::min(due, record->due);
        }
        // A record already due runs at the present time, since the clock cannot go back; the
        // returned time may then be later than that due.
        if (due != INT64_MAX && due > Inspect(engine_).ServerTime()) {
            clock_.Advance(std::chrono::seconds{due - Inspect(engine_).ServerTime()});
        }
        const std::int64_t ran = Inspect(engine_).ServerTime();
        Access(engine_).RunDueActions();
        return ran;
    }

    // The daily chore in the queue, due now, as the start of the timers queues it.
    ScheduledAction* QueueDaily() {
        auto record = std::make_unique<ScheduledAction>();
        record->due = Inspect(engine_).ServerTime();
        record->kind = ActionKind::DailyChores;
        record->repeat = 1;
        // The queue takes ownership, so the returned pointer is good only while the engine keeps
        // this very record. Callers read its due after runs, which relies on the chore being
        // rescheduled in place, and must not use it after StopTimers.
        ScheduledAction* raw = record.get();
        Access(engine_).QueueAction(std::move(record));
        return raw;
    }

    ScriptedGame game_;
    ScriptClock clock_;
    RecordingView view_{[this] { return clock_.Elapsed(); }};
    AccountRecord account_;
    // Declared last because it holds on to the members above: they are built before it and outlive
    // it on destruction. Moving it up would hand it objects not yet constructed.
    GameEngine engine_{view_, clock_, account_, game_.session};
};

TEST_F(EngineLoginTest, ConfigurationFillsTheModelAndMessageTables) {
    Access(engine_).LoadGameConfig();
    ASSERT_EQ(Inspect(engine_).carTypeList().size(), 1u);
    EXPECT_EQ(Inspect(engine_).carTypeList()[0]->name, "奥拓");
    EXPECT_EQ(Inspect(engine_).carTypeList()[0]->rate, 3);
    ASSERT_EQ(Inspect(engine_).carTypeById().count(7), 1u);
    // Compares addresses, not contents: the table by id points into the list that owns the models,
    // so replacing the list without refilling the table would leave dangling pointers.
    EXPECT_EQ(Inspect(engine_).carTypeById().at(7), Inspect(engine_).carTypeList()[0].get());
    EXPECT_EQ(Inspect(engine_).messageByCode().at(5), "车位已满");
}

TEST_F(EngineLoginTest, GameSignInKeepsTheCanvasValuesForTheSession) {
    ASSERT_EQ(Access(engine_).GameSignIn(), GameEngine::GameSignInResult::kSignedIn);
    EXPECT_TRUE(Inspect(engine_).SignedIn());
    EXPECT_EQ(view_.Logs(), std::vector<std::string>{"登录停车位成功！"});
    EXPECT_EQ(Inspect(engine_).myUid(), ScriptedGame::kUid);
    EXPECT_EQ(Inspect(engine_).game().clientVersion, ScriptedGame::kClientVersion);
    EXPECT_EQ(Inspect(engine_).game().clientToken, ScriptedGame::kCanvasTime);
    EXPECT_EQ(game_.ApiMethods(), std::vector<std::string>{"application.statistics"});
    // The load report is where the canvas values are first put to use: its client_version and
    // client_token must be the ones just read, so the canvas has to be parsed before this call.
    EXPECT_EQ(game_.LastApiBody(),
              "method=application.statistics&action=load_flash_end&c=0&client_version=1.1.57"
              "&client_token=1765848000");
}

TEST_F(EngineLoginTest, AFailedGameSignInNamesTheStepThatFailed) {
    struct Case {
        const char* name;
        std::function<void(ScriptedGame&)> breakIt;
        const char* logged;
        // A frame that refuses the platform's login tells the caller to sign in again.
        GameEngine::GameSignInResult result = GameEngine::GameSignInResult::kFailed;
    };
    // The cases follow the order of the steps: frame, canvas, load report. The first two log the
    // same line, so only the result tells an unreachable frame from a refused login.
    const Case cases[] = {
        {"frame unreachable", [](ScriptedGame& g) { g.FailFrames(1); }, "获取登录信息失败"},
        {"frame refused", [](ScriptedGame& g) { g.SetFrame(R"(_Callback({"ret":-1}))"); },
         "获取登录信息失败", GameEngine::GameSignInResult::kSessionRefused},
        {"canvas without its values",
         [](ScriptedGame& g) { g.SetCanvas("<html>no environment here</html>"); },
         "获取首页信息失败"},
        {"load report unreachable",
         [](ScriptedGame& g) { g.SetApiRaw("application.statistics", ""); }, "登录停车位失败"},
    };
    for (const Case& c : cases) {
        ScriptedGame game;  // one of its own, so that no broken step leaks into the next case
        c.breakIt(game);
        RecordingView view([] { return 0.0; });
        // Shares the fixture's clock and account but has its own view and session, so the log
        // compared below holds this case's line alone.
        GameEngine engine(view, clock_, account_, game.session);
        EXPECT_EQ(Access(engine).GameSignIn(), c.result) << c.name;
        EXPECT_EQ(view.Logs(), std::vector<std::string>{c.logged}) << c.name;
        EXPECT_FALSE(Inspect(engine).SignedIn()) << c.name;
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
    Access(engine_).RefreshUser();

    // By assets: 900, 700, 700, 300, 100. Friends 22 and 25 tie at 700 and must keep the order
    // they had in the answer, which an unstable sort would not promise.
    EXPECT_EQ(Uids(Inspect(engine_).friendList()),
              (std::vector<std::string>{"24", "22", "25", "23", "21"}));
    // One more than the number of richer friends: 900, 700 and 700 lie above the user's 500, which
    // gives 4.
    EXPECT_EQ(Inspect(engine_).userInfo().rank, 4);
    ASSERT_EQ(Inspect(engine_).friendsByUid().size(), 5u);
    EXPECT_EQ(Inspect(engine_).friendsByUid().at("25")->name, "戊");
    EXPECT_EQ(Inspect(engine_).userInfo().name, "测试玩家");
    EXPECT_EQ(Inspect(engine_).userInfo().gold, 12345);
    EXPECT_EQ(view_.Count("userinfo"), 1u);
    EXPECT_TRUE(view_.Logs().empty());
    // The refresh also feeds the record of known friends, which is read as a snapshot here and
    // keeps the name under nick.
    const auto known = engine_.knownFriends().Snapshot();
    ASSERT_EQ(known.count("22"), 1u);
    EXPECT_EQ(known.at("22").nick, "乙");

    // Richer than every friend.
    game_.SetApi("user.scene", [&] {
        Json::Value richer = scene;
        richer["user"]["assets"] = 1000;
        return richer;
    }());
    Access(engine_).RefreshUser();
    EXPECT_EQ(Inspect(engine_).userInfo().rank, 1);
}

TEST_F(EngineLoginTest, RefreshTakesGiftClockAndCardsAndRemindsOfUnusedDoubleCards) {
    // The reminder needs both this setting off and at least one double card in the answer.
    account_.Update([](AccountSettings& a) { a.useDoubleCard = false; });
    Json::Value scene = Scene();
    scene["server_time"] = Json::Int64{clock_.NowSeconds() - 100};
    scene["daily_gift"]["gold"] = 200;
    scene["data"]["friend"]["31"] = ScriptedGame::Friend("甲", 100);
    // A reference into the scene, so later assignments through it change the scene itself. The
    // counts 2, 3 and 1 all differ, so a mix-up between card kinds would show.
    Json::Value& props = scene["data"]["package"]["props"]["props"];
    props["24"]["num"] = 2;
    props["48"]["num"] = 3;
    props["50"]["num"] = 1;
    game_.SetApi("user.scene", scene);
    Access(engine_).RefreshUser();

    EXPECT_EQ(view_.Logs(),
              (std::vector<std::string>{"【登录礼包】【金币 +200】",
                                        "*提示: 如需使用双倍卡，请在“设置”里勾选“使用双倍卡”."}));
    // The offset is the engine's clock minus the game's: a game 100 seconds behind gives +100, not
    // -100.
    EXPECT_EQ(serverTimeOffset.load(), 100);
    EXPECT_EQ(Inspect(engine_).userInfo().doubleCards, 2);
    EXPECT_EQ(Inspect(engine_).userInfo().deconfisCards, 3);
    EXPECT_EQ(Inspect(engine_).userInfo().tryCarCards, 1);

    // A card kind the answer leaves out keeps its count; friends of the wrong kind keep the list.
    scene["daily_gift"]["gold"] = 0;
    props = Json::Value(Json::objectValue);
    props["24"]["num"] = 1;
    scene["data"]["friend"] = Json::Value(Json::arrayValue);
    game_.SetApi("user.scene", scene);
    // One double card is still there, so the log stays empty only because the setting is now on;
    // the gift of 0 gold adds no line either.
    account_.Update([](AccountSettings& a) { a.useDoubleCard = true; });
    view_.Clear();
    Access(engine_).RefreshUser();
    EXPECT_TRUE(view_.Logs().empty());
    EXPECT_EQ(Inspect(engine_).userInfo().doubleCards, 1);
    EXPECT_EQ(Inspect(engine_).userInfo().deconfisCards, 3);
    EXPECT_EQ(Uids(Inspect(engine_).friendList()), std::vector<std::string>{"31"});

    // Cards of the wrong kind end the refresh before the panel hears of it.
    scene["data"]["package"]["props"]["props"] = "none";
    scene["user"]["gold"] = 999;
    game_.SetApi("user.scene", scene);
    view_.Clear();
    Access(engine_).RefreshUser();
    // The refresh is not all or nothing: gold is taken before the cards are read, so the new
    // figure stays although the view is not told of it.
    EXPECT_EQ(Inspect(engine_).userInfo().gold, 999);
    EXPECT_EQ(view_.Count("userinfo"), 0u);
}

TEST_F(EngineLoginTest, AFailedRefreshKeepsWhatTheEngineKnew) {
    Json::Value scene = Scene();
    scene["data"]["friend"]["31"] = ScriptedGame::Friend("甲", 100);
    game_.SetApi("user.scene", scene);
    Access(engine_).RefreshUser();
    ASSERT_EQ(Inspect(engine_).friendList().size(), 1u);

    struct Case {
        const char* answer;
        std::vector<std::string> logged;
    };
    // The last answer carries a gold figure beside its error code. It must be ignored: the code is
    // checked before any figure is taken, so gold stays at 12345.
    const Case cases[] = {
        {"", {}},  // no answer at all: quietly
        {"<html>busy</html>", {"获取用户信息失败！"}},
        {R"({"mc":5,"user":{"gold":1}})", {"错误：服务器忙！"}},
    };
    for (const Case& c : cases) {
        game_.SetApiRaw("user.scene", c.answer);
        view_.Clear();
        Access(engine_).RefreshUser();
        EXPECT_EQ(view_.Logs(), c.logged) << c.answer;
        EXPECT_EQ(Inspect(engine_).userInfo().gold, 12345) << c.answer;
        EXPECT_EQ(Inspect(engine_).friendList().size(), 1u) << c.answer;
    }
}

TEST_F(EngineLoginTest, DailyChoresAskFirstAndSignInOnlyWhenNotYetDone) {
    Json::Value done;
    done["mc"] = 0;
    done["daily_guide"]["is_sign_in"] = 1;
    game_.SetApi("daily_guide.show", done);
    Access(engine_).DailyChores();
    EXPECT_EQ(view_.Logs(), std::vector<std::string>{"今日已签到"});
    EXPECT_EQ(game_.ApiMethods(), std::vector<std::string>{"daily_guide.show"});

    done["daily_guide"]["is_sign_in"] = 0;
    game_.SetApi("daily_guide.show", done);
    view_.Clear();
    Access(engine_).DailyChores();
    EXPECT_EQ(view_.Logs(), std::vector<std::string>{"【签到】成功！"});
    // The list runs over both calls of DailyChores: the first show belongs to the day already
    // signed in, the second show and the sign_in to the other.
    EXPECT_EQ(game_.ApiMethods(), (std::vector<std::string>{"daily_guide.show", "daily_guide.show",
                                                            "daily_guide.sign_in"}));
    EXPECT_EQ(game_.Requests("/cgi-bin/parker_user_vipgift"), 0u);  // not a red-diamond member
}

TEST_F(EngineLoginTest, DailyChoresReportRefusalsAndStillCollectTheGift) {
    // The tests here do not load the game's configuration, so the text for code 5 is put in by
    // hand.
    Access(engine_).messageByCode()[5] = "车位已满";
    Access(engine_).userInfo().redVip = 2;
    struct Case {
        const char* guide;
        const char* signIn;
        const char* logged;
    };
    // In the first two cases the sign-in answer would succeed, so a success line would betray a
    // sign-in sent without a usable guide answer.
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
        Access(engine_).DailyChores();
        EXPECT_EQ(view_.Logs(), std::vector<std::string>{c.logged}) << c.guide << " " << c.signIn;
        // Exactly one more gift request per run: a failed guide or sign-in must not cut the chores
        // short before the gift.
        EXPECT_EQ(game_.Requests("/cgi-bin/parker_user_vipgift"), ++gifts);
    }
}

TEST_F(EngineLoginTest, ASignInWhoseAnswerIsLostIsTriedAgainButARefusalIsNot) {
    Access(engine_).messageByCode()[5] = "车位已满";
    // The gift answers every time: it never joins the retries.
    Access(engine_).userInfo().redVip = 2;
    const char* notYet = R"({"mc":0,"daily_guide":{"is_sign_in":0}})";
    const char* ok = R"({"mc":0})";
    struct Case {
        const char* name;
        const char* guide;
        const char* signIn;
        bool retried;
        size_t signIns;  // daily_guide.sign_in calls
    };
    // What counts is whether a readable answer came. A missing or garbled one leaves the outcome
    // unknown and is retried after 600 seconds; a refusal, even with an unknown code, is an answer
    // and ends the matter until the next daily run.
    const Case cases[] = {
        {"guide lost", "", ok, true, 0},
        {"guide garbled", "<html>500</html>", ok, true, 0},
        {"guide refused", R"({"mc":5})", ok, false, 0},
        {"already signed in", R"({"mc":0,"daily_guide":{"is_sign_in":1}})", ok, false, 0},
        {"sign-in lost", notYet, "", true, 1},
        {"sign-in garbled", notYet, "{\"mc\":0,", true, 1},
        {"sign-in refused with an unknown code", notYet, R"({"mc":9999})", false, 1},
        {"signed in", notYet, ok, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Access(engine_).StopTimers();  // a fresh queue, as after a pause
        game_.SetApiRaw("daily_guide.show", c.guide);
        game_.SetApiRaw("daily_guide.sign_in", c.signIn);
        const size_t signInsBefore = game_.Calls("daily_guide.sign_in");
        const std::int64_t at = Inspect(engine_).ServerTime();
        Access(engine_).DailyChores();

        EXPECT_EQ(QueuedIn(ActionKind::SignInRetry, at),
                  c.retried ? std::vector<std::int64_t>{600} : std::vector<std::int64_t>{});
        // The whole queue is counted, so a retry of another kind, such as one for the gift, would
        // fail the case too.
        EXPECT_EQ(Inspect(engine_).scheduledActions().size(), c.retried ? 1u : 0u);
        EXPECT_EQ(game_.Calls("daily_guide.sign_in") - signInsBefore, c.signIns);
    }
}

TEST_F(EngineLoginTest, SignInRetriesWaitLongerEachTimeAndLeaveTheDailyRhythmAlone) {
    game_.SetApiRaw("daily_guide.show", "");  // every answer lost
    ScheduledAction* daily = QueueDaily();
    const std::int64_t start = Inspect(engine_).ServerTime();

    // Retries until the next day's chore comes round: that run takes over the pending retry,
    // so there is still one, and its wait keeps growing from where it was.
    std::vector<std::int64_t> waits;
    std::int64_t ran = 0;
    for (;;) {
        ran = RunNext();
        const auto queued = QueuedIn(ActionKind::SignInRetry, ran);
        ASSERT_EQ(queued.size(), 1u);
        waits.push_back(queued[0]);
        // Leaves before the check below, because the run at the day's end is the chore itself and
        // moves its due on by a day.
        if (ran >= start + 86400) {
            break;
        }
        EXPECT_EQ(daily->due, start + 86400);
    }
    std::vector<std::int64_t> expected{600, 1200, 2400, 4800};
    // Waits double up to a cap of 7200. The runs come at 0, 600, 1800, 4200 and 9000, then every
    // 7200 up to 81000; the next retry would be due at 88200, but the chore at 86400 comes first.
    // That makes 16 runs: four growing waits and twelve at the cap.
    expected.resize(16, 7200);
    EXPECT_EQ(waits, expected);
    EXPECT_EQ(game_.Calls("daily_guide.show"), 16u);
    EXPECT_EQ(daily->due, ran + 86400);
    EXPECT_EQ(Inspect(engine_).scheduledActions().size(), 2u);  // the daily chore and its retry

    // Once the game answers, the retry signs in and the retries end.
    Json::Value notYet;
    notYet["mc"] = 0;
    notYet["daily_guide"]["is_sign_in"] = 0;
    game_.SetApi("daily_guide.show", notYet);
    view_.Clear();
    // The retry left by the chore is due 7200 after it, long before the next chore, so this run is
    // the retry.
    RunNext();
    EXPECT_EQ(view_.Logs(), std::vector<std::string>{"【签到】成功！"});
    EXPECT_TRUE(QueuedIn(ActionKind::SignInRetry, 0).empty());

    // The next loss starts again from the shortest wait.
    game_.SetApiRaw("daily_guide.show", "");
    // With no retry pending, the earliest record is the chore a day later. The 600 shows that the
    // success reset the wait; otherwise it would be 7200 again.
    ran = RunNext();  // the daily chore
    EXPECT_EQ(QueuedIn(ActionKind::SignInRetry, ran), std::vector<std::int64_t>{600});
    EXPECT_EQ(daily->due, ran + 86400);
}

TEST_F(EngineLoginTest, AGiftWhoseAnswerIsLostIsTriedAgainAlone) {
    const std::string lost;
    const std::string granted = R"(PARKER.MESSAGE.giftCallback("0",{"daygift":1});)";
    const std::string refused = R"(PARKER.MESSAGE.giftCallback("-1",{"msg":"请先登录"});)";
    struct Case {
        const char* name;
        std::int32_t redVip;
        std::string gift;
        bool retried;
        size_t requests;
    };
    // As with the sign-in, any answer ends the matter, granted or not. The last case sends no
    // request at all, so there is nothing to lose or retry.
    const Case cases[] = {
        {"lost", 1, lost, true, 1},
        {"granted", 1, granted, false, 1},
        {"answered without the success marker", 1, refused, false, 1},
        {"not a red-diamond member", 0, lost, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Access(engine_).StopTimers();
        Access(engine_).userInfo().redVip = c.redVip;
        game_.SetGift(c.gift);
        const size_t before = game_.Requests("/cgi-bin/parker_user_vipgift");
        const std::int64_t at = Inspect(engine_).ServerTime();
        view_.Clear();
        Access(engine_).DailyChores();
        EXPECT_EQ(QueuedIn(ActionKind::VipGiftRetry, at),
                  c.retried ? std::vector<std::int64_t>{600} : std::vector<std::int64_t>{});
        EXPECT_TRUE(QueuedIn(ActionKind::SignInRetry, at).empty());
        EXPECT_EQ(game_.Requests("/cgi-bin/parker_user_vipgift") - before, c.requests);
        // The user hears of the sign-in only, whatever became of the gift.
        EXPECT_EQ(view_.Logs(), std::vector<std::string>{"【签到】成功！"});
    }

    // The retry asks for the gift only, with a growing wait, until the gift server answers.
    Access(engine_).StopTimers();
    Access(engine_).userInfo().redVip = 1;
    game_.SetGift(lost);
    const size_t gifts = game_.Requests("/cgi-bin/parker_user_vipgift");
    Access(engine_).DailyChores();
    // Taken after the chores have made their own guide call, so the comparison at the end shows
    // that neither retry asked for the guide again.
    const size_t guides = game_.Calls("daily_guide.show");
    const std::int64_t ran = RunNext();
    EXPECT_EQ(QueuedIn(ActionKind::VipGiftRetry, ran), std::vector<std::int64_t>{1200});
    game_.SetGift(refused);
    view_.Clear();
    RunNext();
    EXPECT_TRUE(Inspect(engine_).scheduledActions().empty());
    EXPECT_TRUE(view_.Logs().empty());
    EXPECT_EQ(game_.Calls("daily_guide.show"), guides);
    // One request from the chores, one from the retry that was lost again and doubled its wait to
    // 1200, and one from the retry that got the refusal and emptied the queue.
    EXPECT_EQ(game_.Requests("/cgi-bin/parker_user_vipgift") - gifts, 3u);
}

}  // namespace
}  // namespace kelvarin::test
