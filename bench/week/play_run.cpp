/*
 * Sets up a sandbox and an engine on one virtual clock, plays the engine for a given game time and
 * hands out the figures. The constructor does all preparation in a fixed order: sandbox options,
 * game and call counter, start, sign-in, and the engine last. A failed start or sign-in leaves an
 * error text and no engine, and Run then does nothing. Run plays at most once and blocks until the
 * engine has ended.
 */
#include "play_run.h"

#include "faults.h"
#include "game/game_statistics.h"
#include "game/server_time.h"
#include "game/world_rules.h"
#include "login/sign_in.h"
#include "transport/gtk.h"
#include "transport/services.h"
#include "world_on_engine_clock.h"

namespace kelvarin::week {

namespace {

// The cookies go with the run's own platform session; the game's clock offset is the
// process's.
void ResetClientState() {
    // The destructor calls this so that a later run in the same process does not inherit the
    // offset.
    ResetServerTime();
}

}  // namespace

const char* WorldName(World world) {
    switch (world) {
        case World::kEasy:
            return "easy";
        case World::kCrowded:
            return "crowded";
        case World::kFaults:
            return "faults";
        case World::kSessions:
            return "sessions";
    }
    return "?";
}

std::optional<World> WorldByName(const std::string& name) {
    // Names are compared through WorldName, so they are spelled in one place; a new world has to
    // join this list to be found.
    for (World world : {World::kEasy, World::kCrowded, World::kFaults, World::kSessions}) {
        if (name == WorldName(world)) {
            return world;
        }
    }
    return std::nullopt;
}

PlayRun::PlayRun(const PlayOptions& options) {
    sandbox::SandboxOptions sandboxOptions;
    sandboxOptions.port = 0;
    sandboxOptions.quiet = true;
    sandboxOptions.seed = options.seed;
    sandboxOptions.statsAccount = options.account;
    // The journal of requests is for tests that look at single requests; a week would only
    // fill it.
    sandboxOptions.journalLimit = 0;
    if (options.world == World::kFaults || options.world == World::kSessions) {
        sandboxOptions.faults = options.faults;
        sandboxOptions.faultSeconds = options.slowSeconds;
    }
    // An explicit length applies in every world; only kSessions replaces zero or less with 24
    // hours.
    sandboxOptions.sessionHours = options.sessionHours;
    if (options.world == World::kSessions && sandboxOptions.sessionHours <= 0) {
        sandboxOptions.sessionHours = 24;
    }
    sandboxOptions.captchaOnRelogin = options.captchaOnRelogin;
    sandbox_ = std::make_unique<sandbox::Sandbox>(sandboxOptions);
    // The fault and session worlds take the crowded rules too; only kEasy differs.
    const sandbox::WorldRules rules =
        options.world == World::kEasy ? sandbox::EasyWorldRules() : sandbox::CrowdedWorldRules();
    game_ = sandbox::InstallGame(*sandbox_, std::make_shared<test::WorldOnEngineClock>(clock_), {},
                                 rules);
    // The observer holds its own share of the tally, which therefore lives as long as either side
    // needs it. A scene request counts as a look only with type 1.
    sandbox_->AddAnswerObserver(
        [tally = moveCalls_](const sandbox::Request& request, std::optional<sandbox::FaultKind>) {
            const std::string method = request.Param("method");
            if (method == "park.placing") {
                ++tally->placings;
            } else if (method == "user.scene" && request.Param("type") == "1") {
                ++tally->parkLooks;
            }
        });
    if (!sandbox_->Start()) {
        error_ = "the sandbox could not listen on 127.0.0.1";
        return;
    }
    // Port 0 lets the system choose, so the real port can be asked for only after the start.
    session_.SetServices(Services::AllAt("127.0.0.1:" + std::to_string(sandbox_->port())));
    session_.cookies().Clear();
    ResetServerTime();

    account_.Update([&](AccountSettings& settings) {
        settings.uin = static_cast<std::uint32_t>(std::stoul(options.account));
    });
    // The platform's login service is never faulted: the user signs in by hand once.
    PlatformLogin login(session_);
    const SignInAttempt attempt = SignInOnce(login, options.account, options.password,
                                             [](const std::string&) { return std::nullopt; });
    if (attempt.result != SignInResult::kSignedIn) {
        error_ = std::string("the platform sign-in failed: ") + LoginFailureMessage(attempt.result);
        return;
    }
    // Tests the sandbox's option, not the caller's, since that one includes the 24 hours filled in
    // for kSessions.
    if (sandboxOptions.sessionHours > 0) {
        // Remembered as the login window would, so that the engine can sign in again alone.
        account_.Update([&](AccountSettings& settings) {
            settings.saveHash = true;
            settings.hashs = attempt.passwordHash;
        });
    }
    engine_ = std::make_unique<GameEngine>(view_, clock_, account_, session_);
    ready_ = true;
}

PlayRun::~PlayRun() {
    // The engine goes first, while the sandbox it talks to and the view, clock, account and
    // session it was given still exist.
    engine_.reset();
    if (sandbox_) {
        sandbox_->Stop();
    }
    ResetClientState();
}

void PlayRun::Run(double seconds) {
    if (!ready_ || ran_) {
        return;
    }
    ran_ = true;
    // The end must be on the clock before the engine starts, because its waits move the time on.
    // For a week, 604800 seconds, Quit comes at that point of game time however little real time
    // has passed.
    clock_.After(seconds, [this] { engine_->Quit(); });
    engine_->Start();
    engine_->Join();
}

Json::Value PlayRun::Statistics() const {
    // Without statistics the caller gets an empty object rather than null, so lookups by key still
    // work.
    return game_.statistics ? game_.statistics->Snapshot() : Json::Value(Json::objectValue);
}

PlayRun::MoveCalls PlayRun::moveCalls() const {
    return {moveCalls_->parkLooks.load(), moveCalls_->placings.load()};
}

void PlayRun::WatchMoveLosses(
    std::function<void(const sandbox::GameStatistics::MoveLoss&)> observer) {
    if (game_.statistics) {
        game_.statistics->SetMoveLossObserver(std::move(observer));
    }
}

void PlayRun::StopFaults() {
    // A default plan replaces the one given at construction.
    sandbox_->SetFaults(sandbox::FaultPlan{});
}

}  // namespace kelvarin::week
