#include "cli/terminal_view.h"

#include "engine/log_line.h"
#include "settings/account_record.h"

namespace kelvarin::cli {

TerminalView::TerminalView(const Clock& clock, std::ostream& out, bool stamped)
    : clock_(clock), out_(out), stamped_(stamped) {}

void TerminalView::AddLog(const std::string& message) {
    const std::string line = stamped_ ? LogLine(clock_.Now(), message) : message;
    std::lock_guard lock(mutex_);
    out_ << line << '\n' << std::flush;
}

void TerminalView::ShowUserInfo(const _tagFriend& userInfo) {
    g_account.Update([&](AccountSettings& account) { account.nick = userInfo.name; });
}

}  // namespace kelvarin::cli
