#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "engine/earnings_history.h"

namespace kelvarin::cli {

// The history as the terminal shows it: one row per local day that has figures, oldest
// first, with the total, then the 24 hours up to the one that holds nowSeconds, every hour
// listed. Numbers are right-aligned in columns.
std::string StatsTable(const EarningsHistory& history, std::int64_t nowSeconds);

// --stats --all: one line per account that has a settings file in the folder, in the order
// of their numbers: today's gold and moves (the local day of nowSeconds) and the time of the
// last move, ticket or report kept. Reads only.
std::string AllAccountsTable(const std::filesystem::path& settingsFolder, std::int64_t nowSeconds);

}  // namespace kelvarin::cli
