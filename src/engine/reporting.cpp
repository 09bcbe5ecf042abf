// Reporting friends' cars that stand long in third parties' parks.
#include "engine/logic_trellvox.h"

namespace kelvarin {

void LogicTrellvox::FetchReportCandidates() {
    // Not built yet: rebuilds reportCandidates from FindReport and marks the friends.
}

void LogicTrellvox::ReportSweep() {
    // Not built yet: examines the candidate parks and reports what passes the settings.
}

void LogicTrellvox::OneKeyReport() {
    // Not built yet: the one-key report of WM_LOGIC_REPORT_ALL, with its two log lines.
}

}  // namespace kelvarin
