#pragma once

#include <filesystem>

namespace kelvarin::gui::test {

// Pictures of the main window with a panel the engine has filled (main-window.png) and of
// the tray icon's menu (tray-menu.png), written to `out`. Plays the demo account 10001 against
// its own in-process sandbox on a virtual clock; needs a display server. True when both were
// written.
bool ShootMainWindow(const std::filesystem::path& out);

}  // namespace kelvarin::gui::test
