#pragma once

// No Qt here: whoever reads an account's engine fills these values in, and the overview, the
// tray's tip and the tray's menu show them.

#include <cstdint>
#include <optional>
#include <string>

#include "base/clock.h"
#include "engine/engine_counters.h"

namespace kelvarin::gui {

// One account of the window at one moment: plain values, so that the windows keep nothing of
// the account's engine.
struct AccountSummary {
    std::uint32_t uin = 0;
    std::string nick;  // UTF-8; empty until the game has named the user
    EngineState state = EngineState::kSigningIn;
    std::int64_t goldToday = 0;   // gold gained since local midnight
    std::int64_t movesToday = 0;  // cars moved since local midnight
    std::int64_t carsEarning = 0;
    std::optional<Clock::TimePoint> lastActivity;  // the engine's last answered call
    bool personNeeded = false;                     // a captcha or a password is asked for

    bool operator==(const AccountSummary&) const = default;
};

// Whether the account waits for a person: a question of its engine is open or queued, or the
// engine has stopped to wait for one.
inline bool NeedsPerson(const AccountSummary& account) {
    return account.personNeeded || account.state == EngineState::kWaitingForPerson;
}

// Whether the account is at work: playing, or signing in to play.
inline bool IsPlaying(const AccountSummary& account) {
    return account.state == EngineState::kPlaying || account.state == EngineState::kSigningIn ||
           account.state == EngineState::kRenewing;
}

// Today's gold and moves from counts an account keeps since it started: the counts as they
// stood at the first reading of each local day are taken off. Read it at least once a minute.
class TodaysCounts {
public:
    // Fills account.goldToday and account.movesToday.
    void Read(std::int64_t goldSinceStart, std::int64_t movesSinceStart, Clock::TimePoint now,
              AccountSummary& account);

private:
    int day_ = -1;  // the local day of the last reading: year * 1000 + day of the year
    std::int64_t goldAtDayStart_ = 0;
    std::int64_t movesAtDayStart_ = 0;
};

// The account's state in the windows' words (UTF-8).
const char* AccountStateText(EngineState state);

// When the account last did something: "%H:%M:%S" in local time on the local day of `now`,
// "%m-%d %H:%M" on another day, "-" when never.
std::string ActivityTimeText(const std::optional<Clock::TimePoint>& at, Clock::TimePoint now);

}  // namespace kelvarin::gui
