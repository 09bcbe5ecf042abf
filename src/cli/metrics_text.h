#pragma once

#include <cstdint>
#include <string>

#include "base/clock.h"
#include "engine/engine_counters.h"

namespace kelvarin::cli {

// The account's figures in Prometheus's text exposition format (version 0.0.4), every series
// named kelvarin_* and labelled with the account. No secret of the account goes into it.
std::string MetricsText(std::uint32_t account, const EngineFigures& figures, Clock::TimePoint now);

// What /healthz answers: 200 while the engine plays, is paused by the user or signs in; 503
// while a person is needed, once the engine has stopped, when the game has answered none of
// the calls of the last kFailingSeconds well, or when it has given no good answer for
// kQuietSeconds however few calls were made. reason is one line.
struct Health {
    static constexpr std::int64_t kFailingSeconds = 30 * 60;
    // A playing engine asks for its own park and the report list each hour, and for the
    // garage only while a car can have been moved: an hour without a call is its rest, two
    // are not.
    static constexpr std::int64_t kQuietSeconds = 2 * 60 * 60;

    int status = 200;
    std::string reason;
};
Health HealthOf(const EngineFigures& figures, Clock::TimePoint now);

// Seconds since the last good answer of the game, or since the start when none came yet.
double SecondsSinceGoodAnswer(const EngineFigures& figures, Clock::TimePoint now);

}  // namespace kelvarin::cli
