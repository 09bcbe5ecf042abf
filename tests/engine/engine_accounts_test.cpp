// Several accounts in one process against the in-process sandbox: each with its own platform
// session (and so its own cookies), engine and friends seen. The sandbox refuses and counts a
// request whose login cookie is another account's than its session's, so any crossing shows.
#include <gtest/gtest.h>
#include <json/value.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "engine/game_engine.h"
#include "game/answer_envelope.h"
#include "game/bootstrap.h"
#include "game/game_api.h"
#include "game/game_install.h"
#include "game/json_reading.h"
#include "game/server_time.h"
#include "login/password_digest.h"
#include "login/platform_login.h"
#include "login/sign_in.h"
#include "recording_view.h"
#include "sandbox.h"
#include "scoped_temp_home.h"
#include "script_clock.h"
#include "settings/account_lock.h"
#include "settings/account_record.h"
#include "transport/api_client.h"
#include "transport/platform_session.h"
#include "transport/services.h"
#include "world_on_engine_clock.h"

namespace kelvarin::test {
namespace {

constexpr const char* kDemoAccount = "10001";
constexpr const char* kFleetAccount = "20001";

// The sandbox with the demo accounts and one fleet account, on the given clock.
class TwoAccountsTest : public ::testing::Test {
protected:
    void StartSandbox(const Clock& clock) {
        sandbox::SandboxOptions options;
        options.port = 0;
        options.quiet = true;
        options.seed = 7;
        options.accounts = sandbox::DefaultDemoAccounts();
        for (auto& fleet : sandbox::FleetAccounts(1)) {
            options.accounts.push_back(fleet);
        }
        sandbox_ = std::make_unique<sandbox::Sandbox>(options);
        game_ = sandbox::InstallGame(*sandbox_, std::make_shared<WorldOnEngineClock>(clock));
        ASSERT_TRUE(sandbox_->Start());
        ResetServerTime();
    }

    void TearDown() override {
        ResetServerTime();
        if (sandbox_) {
            sandbox_->Stop();
        }
    }

    PlatformSession& SignedIn(PlatformSession& session, const std::string& uin) {
        session.SetServices(Services::AllAt("127.0.0.1:" + std::to_string(sandbox_->port())));
        PlatformLogin login(session);
        EXPECT_EQ(
            SignInOnce(login, uin, "kelvarin-demo", [](const std::string&) { return std::nullopt; })
                .result,
            SignInResult::kSignedIn)
            << uin;
        return session;
    }

    std::int64_t CrossedLogins() const { return game_.sessions->crossedLogins(); }

    Json::Value Row(const std::string& uin) const { return game_.followed.at(uin)->Row(); }

    ScopedTempHome home_;
    std::unique_ptr<sandbox::Sandbox> sandbox_;
    sandbox::GameInstallation game_;
};

// The game opened for a signed-in session, as the engine opens it: the client version and
// token of its canvas page.
struct OpenedGame {
    std::string clientVersion;
    std::int32_t clientToken = 0;
};

OpenedGame OpenGame(const PlatformSession& session) {
    std::string openid;
    std::string openkey;
    std::string pfkey;
    EXPECT_TRUE(GetFrameCredentials(session, openid, openkey, pfkey));
    OpenedGame game;
    std::string uid;
    EXPECT_TRUE(
        GetAppCanvas(session, openid, openkey, pfkey, uid, game.clientVersion, game.clientToken));
    return game;
}

// The game's result code of an answer, -1 when it is no JSON.
int ResultCode(const std::string& answer) {
    AnswerEnvelope envelope;
    return ParseAnswer(answer, envelope) ? envelope.mc : -1;
}

// The message of a script's answer, "callback(code, {...});".
std::string ScriptMessage(const std::string& answer) {
    const size_t open = answer.find('{');
    const size_t close = answer.rfind('}');
    AnswerEnvelope envelope;
    if (open == std::string::npos || close == std::string::npos || close < open ||
        !ParseAnswer(std::string_view(answer).substr(open, close - open + 1), envelope)) {
        return "(not an answer: " + answer + ")";
    }
    return ReadText(envelope.root["msg"]);
}

std::vector<std::string> Uids(const KnownFriends& known) {
    std::vector<std::string> uids;
    for (const auto& [uid, entry] : known.Snapshot()) {
        uids.push_back(uid);
    }
    return uids;
}

TEST_F(TwoAccountsTest, AnotherAccountsTokenWithTheseCookiesIsRefusedAsNotSignedInAndCounted) {
    ScriptClock clock;
    StartSandbox(clock);
    PlatformSession demo;
    PlatformSession fleet;
    SignedIn(demo, kDemoAccount);
    SignedIn(fleet, kFleetAccount);
    ASSERT_NE(demo.token(), fleet.token());
    const OpenedGame demoGame = OpenGame(demo);
    // The canvas gives the time as the client token: the second account opens the game later.
    clock.Advance(std::chrono::seconds{5});
    const OpenedGame fleetGame = OpenGame(fleet);
    ASSERT_NE(demoGame.clientToken, fleetGame.clientToken);
    ASSERT_EQ(CrossedLogins(), 0);

    // The demo account's cookies each time; its own session's values, then the fleet's.
    const auto ownScene = [&](std::int32_t clientToken) {
        GameApi api(demo);
        api.clientVersion = demoGame.clientVersion;
        api.clientToken = clientToken;
        std::string answer;
        EXPECT_TRUE(api.GetScene("", false, answer));
        return answer;
    };
    const auto platformCall = [&](const std::string& host, const std::string& path,
                                  std::int32_t token) {
        HttpRequest request(demo.cookies());
        request.SetServer(host);
        EXPECT_TRUE(request.Get(AppendToken(path, token), "", true));
        return std::string(request.bodyView());
    };
    const Services services = demo.services();
    const std::string giftPath = "/cgi-bin/parker_user_vipgift?callback=cb";
    const std::string framePath = "/cgi-bin/qzapps/appframe.cgi?appid=347";

    EXPECT_EQ(ResultCode(ownScene(demoGame.clientToken)), 0);
    const std::string ownGift =
        ScriptMessage(platformCall(services.gameApiHost, giftPath, demo.token()));
    EXPECT_NE(ownGift, "请先登录");
    EXPECT_NE(ownGift, "非法请求");
    EXPECT_EQ(CrossedLogins(), 0);

    struct Case {
        const char* name;
        std::function<bool()> refused;
    };
    const Case cases[] = {
        {"the game's API with the other's client token",
         [&] { return ResultCode(ownScene(fleetGame.clientToken)) == 100; }},
        {"the gift script with the other's g_tk",
         [&] {
             return ScriptMessage(platformCall(services.gameApiHost, giftPath, fleet.token())) ==
                    "请先登录";
         }},
        {"the application frame with the other's g_tk",
         [&] {
             return platformCall(services.appFrameHost, framePath, fleet.token())
                        .find("\"ret\":-1") != std::string::npos;
         }},
    };
    std::int64_t counted = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.refused());
        EXPECT_EQ(CrossedLogins(), ++counted);
    }

    // A token that is nobody's is refused as before, and counted as no crossing.
    EXPECT_EQ(ResultCode(ownScene(12345)), 101);
    EXPECT_EQ(ScriptMessage(platformCall(services.gameApiHost, giftPath, 12345)), "非法请求");
    EXPECT_EQ(CrossedLogins(), counted);
    // Both accounts still play as themselves.
    EXPECT_EQ(ResultCode(ownScene(demoGame.clientToken)), 0);
}

// Two engines side by side on a fast clock, each account with its own session: both sign in
// and move cars, no request of one carries the other's login, and each keeps its own
// friends seen, earnings file and lock.
TEST_F(TwoAccountsTest, TwoEnginesPlaySideBySideEachWithItsOwnLogin) {
    ScaledClock clock(600.0);
    StartSandbox(clock);

    struct Player {
        explicit Player(const char* number, Clock& clock)
            : uin(number), view([&clock, start = clock.Now()] {
                  return std::chrono::duration<double>(clock.Now() - start).count();
              }) {}

        std::string uin;
        PlatformSession session;
        AccountRecord account;
        RecordingView view;
        std::unique_ptr<GameEngine> engine;
    };
    Player demo(kDemoAccount, clock);
    Player fleet(kFleetAccount, clock);
    AccountLock demoLock(home_.root(), 10001);
    AccountLock fleetLock(home_.root(), 20001);
    ASSERT_TRUE(demoLock.held());
    ASSERT_TRUE(fleetLock.held());

    const auto signedInToTheGame = [](const Player& player) {
        const auto logs = player.view.Logs();
        return std::find(logs.begin(), logs.end(), "登录停车位成功！") != logs.end();
    };
    const auto waitFor = [](const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds{90};
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds{20});
        }
        return done();
    };
    for (Player* player : {&demo, &fleet}) {
        SignedIn(player->session, player->uin);
        player->account.Update([&](AccountSettings& settings) {
            settings.uin = static_cast<std::uint32_t>(std::stoul(player->uin));
        });
        player->engine =
            std::make_unique<GameEngine>(player->view, clock, player->account, player->session);
        player->engine->Start();
        // The canvas's client token is the game's second: the next account opens the game
        // at a later one, so that the sandbox can tell the two sessions apart.
        ASSERT_TRUE(waitFor([&] { return signedInToTheGame(*player); })) << player->uin;
        const auto entered = clock.NowSeconds();
        ASSERT_TRUE(waitFor([&] { return clock.NowSeconds() > entered + 1; }));
    }
    for (Player* player : {&demo, &fleet}) {
        player->engine->Post(EngineMessage::MoveAll);
    }
    const bool moved = waitFor([&] {
        return Row(kDemoAccount)["moves"].asInt() > 0 && Row(kFleetAccount)["moves"].asInt() > 0;
    });
    for (Player* player : {&demo, &fleet}) {
        player->engine->Quit();
        player->engine->Join();
    }

    EXPECT_TRUE(moved) << Row(kDemoAccount).toStyledString() << Row(kFleetAccount).toStyledString();
    EXPECT_EQ(CrossedLogins(), 0);
    for (Player* player : {&demo, &fleet}) {
        SCOPED_TRACE(player->uin);
        EXPECT_EQ(sandbox_->login().LoginCount(player->uin), 1);
        EXPECT_GE(Row(player->uin)["logins"].asInt(), 1);
        const auto logs = player->view.Logs();
        EXPECT_EQ(std::count(logs.begin(), logs.end(), "登录停车位成功！"), 1);
        EXPECT_GT(player->engine->knownFriends().size(), 0u);
    }
    EXPECT_NE(demo.session.token(), fleet.session.token());
    // The fleet account is no friend of the demo accounts': each table holds its own
    // account's friends alone.
    EXPECT_NE(Uids(demo.engine->knownFriends()), Uids(fleet.engine->knownFriends()));
}

}  // namespace
}  // namespace kelvarin::test
