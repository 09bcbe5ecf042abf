/*
 * Builds the tray's tip from the account summaries alone, keeping nothing between calls. No
 * account and one account have short forms of their own; several get a heading, a line of counts
 * and a line naming those that wait. NeedsPerson is asked before the engine's state throughout, so
 * a waiting account never shows up among the counts as well.
 */
#include "gui/shell/tray_summary.h"

#include <cstddef>

#include "base/string_format.h"

namespace kelvarin::gui {

namespace {

// The accounts a tip names by number at most; more are counted.
constexpr std::size_t kNamedAtMost = 5;

std::string WaitingLine(const std::vector<AccountSummary>& accounts) {
    std::string numbers;
    std::size_t waiting = 0;
    for (const AccountSummary& account : accounts) {
        if (!NeedsPerson(account)) {
            continue;
        }
        // The count goes on past the limit while the numbers stop: with seven waiting, the first
        // five in list order are named and the line ends in "等7个账号".
        if (++waiting <= kNamedAtMost) {
            numbers += (waiting > 1 ? ", " : "") + std::to_string(account.uin);
        }
    }
    if (waiting == 0) {
        return {};
    }
    if (waiting > kNamedAtMost) {
        return StringPrintf("等待输入: %s 等%zu个账号", numbers.c_str(), waiting);
    }
    return "等待输入: " + numbers;
}

}  // namespace

std::string TrayTipText(const std::vector<AccountSummary>& accounts) {
    if (accounts.empty()) {
        return "Kelvarin";
    }
    if (accounts.size() == 1) {
        const AccountSummary& account = accounts.front();
        std::string tip = StringPrintf("Kelvarin(%u)", account.uin);
        if (NeedsPerson(account)) {
            tip += "\n等待输入";
        } else if (!IsPlaying(account)) {
            tip += std::string("\n") + AccountStateText(account.state);
        }
        return tip;
    }
    std::size_t playing = 0;
    std::size_t paused = 0;
    std::size_t stopped = 0;
    for (const AccountSummary& account : accounts) {
        if (NeedsPerson(account)) {
            continue;  // counted on the waiting line
        }
        if (IsPlaying(account)) {
            ++playing;
        } else if (account.state == EngineState::kPaused) {
            ++paused;
        } else {
            // Any state that is neither playing nor paused lands here, a newly added one included.
            ++stopped;
        }
    }
    std::string counts;
    // Zero counts are left out, and the comma depends on text already there: 2, 0 and 1 give
    // "2个挂机中, 1个已停止".
    const auto add = [&counts](std::size_t count, const char* what) {
        if (count > 0) {
            counts += (counts.empty() ? "" : ", ") + StringPrintf("%zu个%s", count, what);
        }
    };
    add(playing, "挂机中");
    add(paused, "已暂停");
    add(stopped, "已停止");
    std::string tip = StringPrintf("Kelvarin(%zu个账号)", accounts.size());
    // Empty when every account waits for a person.
    if (!counts.empty()) {
        tip += "\n" + counts;
    }
    if (const std::string waiting = WaitingLine(accounts); !waiting.empty()) {
        tip += "\n" + waiting;
    }
    return tip;
}

}  // namespace kelvarin::gui
