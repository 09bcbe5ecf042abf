/*
 * Prints the earnings tables of one account from its history file, without claiming the account's
 * lock or signing in.
 */
#include "cli/cli_stats.h"

#include <ctime>
#include <iostream>

#include "cli/cli_sign_in.h"
#include "cli/stats_table.h"
#include "engine/earnings_history.h"

namespace kelvarin::cli {

ExitStatus PrintStats(const Options& options, const std::filesystem::path& settingsFolder,
                      std::ostream& out) {
    const auto uin = ChooseAccount(options, settingsFolder);
    if (!uin) {
        return kExitUsage;
    }
    EarningsHistory history;
    // A missing or damaged file is only mentioned on standard error: the tables are still printed
    // from the history as it stands, with status 0.
    switch (LoadEarningsHistory(EarningsHistoryFile(settingsFolder, *uin), history)) {
        case HistoryLoad::kMissing:
            std::cerr << "kelvarin-cli: no earnings kept yet for " << *uin << "\n";
            break;
        case HistoryLoad::kCorrupt:
            std::cerr << "kelvarin-cli: the earnings file of " << *uin
                      << " is damaged; it is started afresh when the account plays next\n";
            break;
        case HistoryLoad::kLoaded:
            break;
    }
    // Read once, so that the window and the tables agree on the time.
    const std::int64_t now = std::time(nullptr);
    history.KeepWindowAround(now);
    out << "earnings of " << *uin << "\n\n" << StatsTable(history, now);
    return kExitOk;
}

}  // namespace kelvarin::cli
