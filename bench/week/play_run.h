#pragma once

#include <json/value.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/game_engine.h"
#include "game/game_install.h"
#include "game/game_statistics.h"
#include "sandbox.h"
#include "scoped_temp_home.h"
#include "script_clock.h"
#include "settings/account_record.h"
#include "tally_view.h"

namespace kelvarin::week {

// The worlds the engine is measured in.
enum class World {
    kEasy,      // many free places in friends' parks
    kCrowded,   // most friends' parks full most of the time
    kFaults,    // crowded, and a share of the game's answers fail
    kSessions,  // as kFaults, and the platform's login lasts a day, so the engine signs in again
};

const char* WorldName(World world);
std::optional<World> WorldByName(const std::string& name);

struct PlayOptions {
    World world = World::kEasy;
    std::uint64_t seed = 7;
    // The faults world's plan and how long a slow answer is held back. The delay costs real
    // time only: the game's clock does not move while an answer waits.
    std::string faults = "all=1";
    double slowSeconds = 0.05;
    // The platform account the engine plays, one of the sandbox's demo accounts.
    std::string account = "10001";
    std::string password = "kelvarin-demo";
    // How long the platform's login lasts, in hours; 0: for ever. The kSessions world uses 24
    // when this is 0. The account keeps the password hash whenever logins end.
    double sessionHours = 0;
    bool captchaOnRelogin = false;
};

// The engine signed in to an in-process sandbox, the two sharing one virtual clock: the game's
// world moves exactly as far as the engine's waits take it. Process-wide client state (the
// service hosts, cookies, the platform token, the server clock offset, the settings folder)
// belongs to the run while it lives, so only one run may exist at a time.
class PlayRun {
public:
    explicit PlayRun(const PlayOptions& options);
    ~PlayRun();
    PlayRun(const PlayRun&) = delete;
    PlayRun& operator=(const PlayRun&) = delete;

    // Whether the sandbox runs and the platform sign-in succeeded; Run does nothing otherwise.
    bool ready() const { return ready_; }
    const std::string& error() const { return error_; }

    // Runs the engine from its start for `seconds` of game time and ends it. Once per run.
    // Events put on the clock beforehand run on the engine thread on the way.
    void Run(double seconds);

    // The sandbox's figures of the played account (thread-safe).
    Json::Value Statistics() const;
    // Has the observer told of every parking of the played account's cars (before Run).
    void WatchMoveLosses(std::function<void(const sandbox::GameStatistics::MoveLoss&)> observer);
    // Stops the faults from now on.
    void StopFaults();
    // The calls made to move cars, faulted ones included. The statistics count calls by their
    // method only, which does not tell a look into a friend's park from the own refresh.
    struct MoveCalls {
        std::int64_t parkLooks = 0;  // friends' parks
        std::int64_t placings = 0;
    };
    MoveCalls moveCalls() const;

    test::ScriptClock& clock() { return clock_; }
    AccountRecord& account() { return account_; }
    GameEngine& engine() { return *engine_; }
    TallyView& view() { return view_; }
    sandbox::Sandbox& sandbox() { return *sandbox_; }
    // The folder the run's settings are kept in (a fresh one under /tmp).
    std::string settingsFolder() const { return home_.root().string(); }

private:
    // First: the settings folder outlives everything that may save into it.
    test::ScopedTempHome home_;
    test::ScriptClock clock_;
    std::unique_ptr<sandbox::Sandbox> sandbox_;
    sandbox::GameInstallation game_;
    AccountRecord account_{home_.root()};
    PlatformSession session_;
    TallyView view_;
    std::unique_ptr<GameEngine> engine_;
    struct MoveCallTally {
        std::atomic<std::int64_t> parkLooks{0};
        std::atomic<std::int64_t> placings{0};
    };
    std::shared_ptr<MoveCallTally> moveCalls_ = std::make_shared<MoveCallTally>();
    bool ready_ = false;
    bool ran_ = false;
    std::string error_;
};

}  // namespace kelvarin::week
