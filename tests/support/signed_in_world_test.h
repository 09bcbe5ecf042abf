#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/game_install.h"
#include "game/server_time.h"
#include "login/password_digest.h"
#include "login/sign_in.h"
#include "sandbox.h"
#include "scoped_temp_home.h"
#include "script_clock.h"
#include "settings/account_record.h"
#include "transport/platform_session.h"
#include "transport/services.h"
#include "world_on_engine_clock.h"

namespace kelvarin::test {

// A test of the engine's play against the in-process sandbox: a fresh settings folder, the
// sandbox on a free loopback port standing in for every outside host, its world (seed 7, no
// stranger tickets the user's cars) on the test's script clock, and the demo account 10001
// signed in to the platform. The engine waits on the clock only when it has nothing to do,
// so a day passes as fast as the work allows.
// The demo account with its password remembered as a hash, with which the engine signs in
// again by itself.
inline void RememberDemoAccount(AccountRecord& account) {
    account.Update([](AccountSettings& settings) {
        settings.uin = 10001;
        settings.saveHash = true;
        settings.hashs = HashPassword("kelvarin-demo");
    });
}

class SignedInWorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        sandbox::SandboxOptions options;
        options.port = 0;
        options.quiet = true;
        options.seed = 7;
        sandbox_ = std::make_unique<sandbox::Sandbox>(options);
        sandbox::WorldRules rules;
        rules.npcTicketHumanPercent = 0;
        game_ = sandbox::InstallGame(*sandbox_, std::make_shared<WorldOnEngineClock>(clock_), {},
                                     rules);
        AddServices(*sandbox_);
        ASSERT_TRUE(sandbox_->Start());
        session_.SetServices(Services::AllAt("127.0.0.1:" + std::to_string(sandbox_->port())));
        session_.cookies().Clear();
        ResetServerTime();
        PlatformLogin login(session_);
        ASSERT_EQ(SignInOnce(login, "10001", "kelvarin-demo",
                             [](const std::string&) { return std::nullopt; })
                      .result,
                  SignInResult::kSignedIn);
    }

    void TearDown() override {
        session_.cookies().Clear();
        ResetServerTime();
        sandbox_->Stop();
    }

    // Services the sandbox offers besides the platform and the game, added before it starts.
    virtual void AddServices(sandbox::Sandbox& /*sandbox*/) {}

    ScopedTempHome home_;
    ScriptClock clock_;
    PlatformSession session_;  // the demo account's login, against the sandbox
    std::unique_ptr<sandbox::Sandbox> sandbox_;
    sandbox::GameInstallation game_;
};

}  // namespace kelvarin::test
