#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/records.h"

namespace kelvarin {

// The kinds of queued action.
constexpr std::int32_t DA_PARK_CAR = 100;        // one-shot: move the record's car
constexpr std::int32_t DA_REPORT_SWEEP = 102;    // report every reportable car
constexpr std::int32_t DA_FIND_REPORT = 103;     // fetch the report candidates
constexpr std::int32_t DA_FRIENDS_NOTICE = 104;  // a notice line only
constexpr std::int32_t DA_EARNINGS_TICK = 105;   // one minute of the earnings estimate
constexpr std::int32_t DA_DECONFIS_CARD = 106;   // one-shot: the anti-ticket card check
constexpr std::int32_t DA_PROPS_NOTICE = 107;    // a notice line only
constexpr std::int32_t DA_DAILY = 108;           // daily sign-in and red-diamond gift
constexpr std::int32_t DA_REFRESH_USER = 109;    // the own refresh
constexpr std::int32_t DA_AUTO_CONFIS = 110;     // automatic ticketing, when the user wants it
constexpr std::int32_t DA_CAR_CHECK = 111;       // the cars as the game has them, when auto-parking
constexpr std::int32_t DA_SIGN_IN_RETRY = 112;   // one-shot: the sign-in, its answer lost
constexpr std::int32_t DA_VIP_GIFT_RETRY = 113;  // one-shot: the red-diamond gift, its answer lost

// One queued action. A new record has every field 0, null or empty.
struct _tagDelayAction {
    std::int64_t due = 0;  // game server time at or after which it runs
    std::int32_t kind = 0;
    std::string text;         // a car move: the user's uid; not read by the dispatcher
    std::int32_t repeat = 0;  // 1: periodic, rescheduled each time it runs; else one-shot
    _tagCar* car = nullptr;   // a car move: the car to move (owned by the engine's myCars)
};

// The queue owns its records; the dispatcher walks it by index, so it stays a plain array.
using DelayActionList = std::vector<std::unique_ptr<_tagDelayAction>>;

// Seconds between two runs of a periodic kind, counted from the moment it ran; 0 for the
// one-shot kinds.
constexpr std::int64_t ActionPeriod(std::int32_t kind) {
    switch (kind) {
        case DA_REPORT_SWEEP:
            return 3600;
        case DA_FIND_REPORT:
            return 900;
        case DA_FRIENDS_NOTICE:
            return 180;
        case DA_EARNINGS_TICK:
            return 60;
        case DA_PROPS_NOTICE:
            return 600;
        case DA_DAILY:
            return 86400;
        case DA_REFRESH_USER:
            return 3600;
        case DA_AUTO_CONFIS:
            return 600;
        case DA_CAR_CHECK:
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
