#pragma once

#include <QWidget>
#include <filesystem>
#include <functional>

namespace kelvarin::gui::test {

// Serves the windows' events until done() holds or `milliseconds` have passed; true when it held.
bool WaitFor(const std::function<bool()>& done, int milliseconds);

// Writes the widget as it is drawn now to `file`, and says so on the standard output.
bool SavePng(QWidget& widget, const std::filesystem::path& file);

// Pictures of the main window with a panel the engine has filled (main-window.png), of the
// tray icon's menu (tray-menu.png), of the car market the panel opens (market.png) and of the
// game settings' two pages (game-settings.png, game-settings-options.png), written to `out`. Plays
// the demo account 10001 against its own in-process sandbox on a virtual clock; needs a display
// server. True when all were written.
bool ShootMainWindow(const std::filesystem::path& out);

}  // namespace kelvarin::gui::test
