#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "engine/earnings_history.h"

namespace kelvarin {

// What the engine is doing, as an observer outside it sees it.
enum class EngineState { kSigningIn, kPlaying, kPaused, kRenewing, kWaitingForPerson, kStopped };

inline constexpr EngineState kEngineStates[] = {
    EngineState::kPlaying,   EngineState::kPaused,           EngineState::kRenewing,
    EngineState::kSigningIn, EngineState::kWaitingForPerson, EngineState::kStopped,
};

// "playing", "paused", "renewing", "signing_in", "waiting_for_person", "stopped".
const char* EngineStateName(EngineState state);

// How a call to the game ended: an answer with result code 0, an answer with another code
// (or none that could be read), or no answer at all.
enum class CallResult { kOk, kError, kTransport };

// The notices a channel delivered and gave up on (src/notify), read with the engine's figures
// so that /metrics can alert on a channel that fails.
struct NoticeCount {
    std::string channel;
    std::int64_t sent = 0;
    std::int64_t failed = 0;
};

// One reading of the counters. Counts are since the counters were made.
struct EngineFigures {
    // The error codes kept apart; the calls with any further code are counted together, so
    // that a game that invents codes cannot grow the figures without bound.
    static constexpr std::size_t kMostErrorCodes = 16;

    EngineState state = EngineState::kSigningIn;
    std::string personNeededFor;  // what a person is needed for, when that is known
    bool running = false;         // the engine's thread runs
    std::int64_t callsOk = 0;
    std::int64_t callsTransport = 0;
    std::map<std::int32_t, std::int64_t> errorsByCode;
    std::int64_t errorsOtherCodes = 0;  // codes beyond kMostErrorCodes
    std::int64_t errorsUnreadable = 0;  // answers that were no answer of the game's form
    std::int64_t moves = 0;
    std::int64_t tickets = 0;
    std::int64_t reports = 0;
    std::int64_t goldGained = 0;  // gains only: a figure that fell counts as no gain
    std::int64_t experienceGained = 0;
    std::int64_t renewals = 0;
    std::int64_t carsEarning = 0;
    // Car-seconds while playing: all the cars the engine knew, and those of them earning.
    double carSeconds = 0;
    double earningCarSeconds = 0;
    std::int64_t queueLength = 0;
    Clock::TimePoint startedAt;
    std::optional<Clock::TimePoint> lastGoodAnswer;
    // The first call since the last good answer that had none (a transport failure, an error
    // code, an unreadable answer); empty while the last call was answered well.
    std::optional<Clock::TimePoint> unansweredSince;
    std::vector<NoticeCount> notices;  // one per notice channel; empty when none is set
};

// The engine's figures for an observer on another thread (the metrics server): the engine
// updates them as it works, anyone reads a copy. Guarded by one lock, taken for a few
// assignments at a time; the engine makes a few hundred calls a day.
class EngineCounters {
public:
    // Times are read from clock, the engine's.
    explicit EngineCounters(const Clock& clock);
    EngineCounters(const EngineCounters&) = delete;
    EngineCounters& operator=(const EngineCounters&) = delete;

    // ---- Engine thread ----
    void CountCall(CallResult result, std::int32_t code = 0);
    // An answer that could not be read as the game's.
    void CountUnreadableAnswer();
    void CountEarning(EarningEvent event, std::int64_t gold, std::int64_t experience);
    // The engine's state after a step of its work. The cars are those it knows now and how
    // many of them earn; the time since the last step counts towards the utilization with the
    // cars of the last step.
    void Publish(EngineState state, bool running, std::int64_t renewals, std::int64_t queueLength,
                 std::int64_t carsKnown, std::int64_t carsEarning);

    // ---- Any thread ----
    // A person is needed (the program asks for none, or cannot): what for. Stands until the
    // engine publishes a state that is not kWaitingForPerson.
    void PersonNeeded(const std::string& what);
    EngineFigures Read() const;
    // Where Read finds the notice channels' counts. Set before any reader starts.
    void SetNoticeCounts(std::function<std::vector<NoticeCount>()> source) {
        noticeCounts_ = std::move(source);
    }
    const Clock& clock() const { return clock_; }

private:
    const Clock& clock_;
    mutable std::mutex mutex_;
    EngineFigures figures_;                // guarded by mutex_
    Clock::TimePoint lastPublish_;         // guarded by mutex_
    std::int64_t carsKnownAtPublish_ = 0;  // guarded by mutex_
    std::function<std::vector<NoticeCount>()> noticeCounts_;
};

}  // namespace kelvarin
