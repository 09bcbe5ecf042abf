/*
 * Gathers the engine's figures under one mutex and hands out copies of them. The Count methods add
 * to totals as calls and earnings happen, while Publish sets the state and the current values and
 * adds up car-seconds over the time since the publish before. PersonNeeded can change the state
 * between two publishes, and Read copies everything for an observer.
 */
#include "engine/engine_counters.h"

#include <algorithm>
#include <chrono>

namespace kelvarin {

const char* EngineStateName(EngineState state) {
    switch (state) {
        case EngineState::kSigningIn:
            return "signing_in";
        case EngineState::kPlaying:
            return "playing";
        case EngineState::kPaused:
            return "paused";
        case EngineState::kRenewing:
            return "renewing";
        case EngineState::kWaitingForPerson:
            return "waiting_for_person";
        case EngineState::kStopped:
            return "stopped";
    }
    // Reached only by a value outside the enumeration, which would otherwise run off the end of
    // the function.
    return "stopped";
}

EngineCounters::EngineCounters(const Clock& clock) : clock_(clock) {
    figures_.startedAt = clock_.Now();
    // The first Publish measures from here, but with no cars known yet that stretch adds nothing.
    lastPublish_ = figures_.startedAt;
}

void EngineCounters::CountCall(CallResult result, std::int32_t code) {
    const Clock::TimePoint now = clock_.Now();
    std::lock_guard lock(mutex_);
    switch (result) {
        case CallResult::kOk:
            ++figures_.callsOk;
            figures_.lastGoodAnswer = now;
            figures_.unansweredSince.reset();
            // Returns rather than breaks, because the code after the switch marks the call as
            // unanswered.
            return;
        case CallResult::kTransport:
            ++figures_.callsTransport;
            break;
        case CallResult::kError: {
            const auto known = figures_.errorsByCode.find(code);
            if (known != figures_.errorsByCode.end()) {
                ++known->second;
            } else if (figures_.errorsByCode.size() < EngineFigures::kMostErrorCodes) {
                // With 16 codes held, a new one goes to the common count, while those already
                // known keep their own.
                figures_.errorsByCode.emplace(code, 1);
            } else {
                ++figures_.errorsOtherCodes;
            }
            break;
        }
    }
    // Only the first failure sets the time: failures at 10, 20 and 30 leave it at 10, the start of
    // the outage.
    if (!figures_.unansweredSince) {
        figures_.unansweredSince = now;
    }
}

void EngineCounters::CountUnreadableAnswer() {
    const Clock::TimePoint now = clock_.Now();
    std::lock_guard lock(mutex_);
    ++figures_.errorsUnreadable;
    if (!figures_.unansweredSince) {
        figures_.unansweredSince = now;
    }
}

void EngineCounters::CountEarning(EarningEvent event, std::int64_t gold, std::int64_t experience) {
    std::lock_guard lock(mutex_);
    switch (event) {
        case EarningEvent::kMove:
            ++figures_.moves;
            break;
        case EarningEvent::kTicket:
            ++figures_.tickets;
            break;
        case EarningEvent::kReport:
            ++figures_.reports;
            break;
    }
    figures_.goldGained += std::max<std::int64_t>(gold, 0);
    figures_.experienceGained += std::max<std::int64_t>(experience, 0);
}

void EngineCounters::Publish(EngineState state, bool running, std::int64_t renewals,
                             std::int64_t queueLength, std::int64_t carsKnown,
                             std::int64_t carsEarning) {
    const Clock::TimePoint now = clock_.Now();
    std::lock_guard lock(mutex_);
    // A clock that was set back gives a negative span, which counts as none, so the totals never
    // fall.
    const double seconds = std::max(0.0, std::chrono::duration<double>(now - lastPublish_).count());
    // Uses the cars of the last step, so this must come before they are overwritten below. With 3
    // cars known, 2 of them earning, 60 seconds add 180 and 120.
    figures_.carSeconds += static_cast<double>(carsKnownAtPublish_) * seconds;
    figures_.earningCarSeconds += static_cast<double>(figures_.carsEarning) * seconds;
    lastPublish_ = now;
    carsKnownAtPublish_ = carsKnown;
    figures_.carsEarning = carsEarning;
    // While the engine still waits, the reason given to PersonNeeded survives the publish.
    if (state != EngineState::kWaitingForPerson) {
        figures_.personNeededFor.clear();
    }
    figures_.state = state;
    figures_.running = running;
    figures_.renewals = renewals;
    figures_.queueLength = queueLength;
}

void EngineCounters::PersonNeeded(const std::string& what) {
    std::lock_guard lock(mutex_);
    figures_.state = EngineState::kWaitingForPerson;
    figures_.personNeededFor = what;
}

EngineFigures EngineCounters::Read() const {
    EngineFigures figures;
    {
        std::lock_guard lock(mutex_);
        figures = figures_;
    }
    // Called after the lock is released, so a slow source does not hold up the engine, and one
    // that calls back into the counters does not deadlock.
    if (noticeCounts_) {
        figures.notices = noticeCounts_();
    }
    return figures;
}

}  // namespace kelvarin
