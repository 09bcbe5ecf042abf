#pragma once

// No Qt here: the tray's tip as text, from the accounts' summaries.

#include <string>
#include <vector>

#include "gui/screens/account_summary.h"

namespace kelvarin::gui {

// The tray icon's tip (UTF-8): the program's name with the account number for one account,
// "Kelvarin(3个账号)" for several, then how many play, are paused or stopped, and which wait
// for a person. One account at work (playing or signing in) has the tip "Kelvarin(20001)" alone.
std::string TrayTipText(const std::vector<AccountSummary>& accounts);

}  // namespace kelvarin::gui
