#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/records.h"

namespace kelvarin {

// The kinds of queued action.
enum class ActionKind : std::int32_t {
    None = 0,
    MoveCar = 100,              // one-shot: move the record's car
    ReportSweep = 102,          // report every reportable car
    FetchReportList = 103,      // fetch the report candidates
    FriendsNotice = 104,        // a notice line only
    EarningsTick = 105,         // one minute of the earnings estimate
    AntiTicketCardCheck = 106,  // one-shot: the anti-ticket card check
    PropsNotice = 107,          // a notice line only
    DailyChores = 108,          // daily sign-in and red-diamond gift
    OwnRefresh = 109,           // the own refresh
    AutoTicketing = 110,        // automatic ticketing, when the user wants it
    CarCheck = 111,             // the cars as the game has them, when auto-parking
    SignInRetry = 112,          // one-shot: the sign-in, its answer lost
    VipGiftRetry = 113,         // one-shot: the red-diamond gift, its answer lost
};

// One queued action. A new record has every field 0, null or empty.
struct ScheduledAction {
    std::int64_t due = 0;  // game server time at or after which it runs
    ActionKind kind = ActionKind::None;
    std::string text;         // a car move: the user's uid; not read by the dispatcher
    std::int32_t repeat = 0;  // 1: periodic, rescheduled each time it runs; else one-shot
    Car* car = nullptr;       // a car move: the car to move (owned by the engine's myCars)
};

// The queue owns its records; the dispatcher walks it by index, so it stays a plain array.
using ScheduledActionList = std::vector<std::unique_ptr<ScheduledAction>>;

// Seconds between two runs of a periodic kind, counted from the moment it ran; 0 for the
// one-shot kinds.
constexpr std::int64_t ActionPeriod(ActionKind kind) {
    switch (kind) {
        case ActionKind::ReportSweep:
            return 3600;
        case ActionKind::FetchReportList:
            return 900;
        case ActionKind::FriendsNotice:
            return 180;
        case ActionKind::EarningsTick:
            return 60;
        case ActionKind::PropsNotice:
            return 600;
        case ActionKind::DailyChores:
            return 86400;
        case ActionKind::OwnRefresh:
            return 3600;
        case ActionKind::AutoTicketing:
            return 600;
        case ActionKind::CarCheck:
            return 900;
        default:
            return 0;
    }
}

// The wait before the next try of something that keeps failing: first, then doubling up to
// longest.
constexpr std::int64_t NextRetryWait(std::int64_t last, std::int64_t first, std::int64_t longest) {
    return last <= 0 ? first : std::min(last * 2, longest);
}

}  // namespace kelvarin
