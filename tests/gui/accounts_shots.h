#pragma once

#include <filesystem>

namespace kelvarin::gui::test {

// Pictures of the main window with three accounts (main-window-accounts.png: the tab of the
// one playing; accounts-overview.png: the overview of all three), written to `out`. The
// accounts come back as at a restart against an in-process sandbox on a fast clock: one plays,
// one is paused after a morning of play, one waits for a captcha. Needs a display server. True
// when both were written.
bool ShootAccounts(const std::filesystem::path& out);

}  // namespace kelvarin::gui::test
