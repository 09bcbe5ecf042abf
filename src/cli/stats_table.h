#pragma once

#include <cstdint>
#include <string>

#include "engine/earnings_history.h"

namespace kelvarin::cli {

// The history as the terminal shows it: one row per local day that has figures, oldest
// first, with the total, then the 24 hours up to the one that holds nowSeconds, every hour
// listed. Numbers are right-aligned in columns.
std::string StatsTable(const EarningsHistory& history, std::int64_t nowSeconds);

}  // namespace kelvarin::cli
