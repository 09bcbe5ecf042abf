#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/earnings_history.h"

namespace kelvarin::cli {

// The history as the terminal shows it: one row per local day that has figures, oldest
// first, with the total, then the 24 hours up to the one that holds nowSeconds, every hour
// listed. Numbers are right-aligned in columns.
std::string StatsTable(const EarningsHistory& history, std::int64_t nowSeconds);

// What --stats --all says of one account of the settings folder.
struct AccountLine {
    std::uint32_t account = 0;
    std::int64_t goldToday = 0;  // the local day of the time asked about
    std::int64_t movesToday = 0;
    std::optional<std::int64_t> lastActivity;  // seconds: the last move, ticket or report kept
    bool damaged = false;                      // the earnings file cannot be read
};

// The accounts that have a settings file in the folder, in the order of their numbers.
// Reads only.
std::vector<AccountLine> AllAccountLines(const std::filesystem::path& settingsFolder,
                                         std::int64_t nowSeconds);

// --stats --all: one line per account that has a settings file in the folder, in the order
// of their numbers: today's gold and moves (the local day of nowSeconds) and the time of the
// last move, ticket or report kept. Reads only.
std::string AllAccountsTable(const std::filesystem::path& settingsFolder, std::int64_t nowSeconds);
// The same for scripts: one JSON array with an object per account ("account" as text, as
// the metrics label it; "last_activity" in UTC, null when nothing was kept), and a line feed.
std::string AllAccountsJson(const std::filesystem::path& settingsFolder, std::int64_t nowSeconds);

}  // namespace kelvarin::cli
