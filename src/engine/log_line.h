#pragma once

#include <string>

#include "base/clock.h"

namespace kelvarin {

// A log line as the panel shows it: "[%H:%M:%S] message" with the local time of `at`; a time
// that cannot be formatted gives an empty time text.
std::string LogLine(Clock::TimePoint at, const std::string& message);

}  // namespace kelvarin
