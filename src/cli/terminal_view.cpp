#include "cli/terminal_view.h"

#include "engine/log_line.h"
#include "settings/account_record.h"

namespace kelvarin::cli {

TerminalView::TerminalView(const Clock& clock, std::ostream& out) : clock_(clock), out_(out) {}

void TerminalView::AddLog(const std::string& message) {
    const std::string line = LogLine(clock_.Now(), message);
    std::lock_guard lock(mutex_);
    out_ << line << '\n' << std::flush;
}

void TerminalView::ShowUserInfo(const _tagFriend& userInfo) {
    g_account.Update([&](AccountSettings& account) { account.nick = userInfo.name; });
}

}  // namespace kelvarin::cli
