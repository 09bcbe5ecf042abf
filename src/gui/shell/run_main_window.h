#pragma once

#include "base/clock.h"
#include "gui/shell/main_window.h"

namespace kelvarin::gui {

// The program after a successful login: opens the version document's login page, runs the
// main window with its game panel until the window ends, opens the exit page, and stops the
// engine before it returns. The engine plays account with session's login. Returns 0, the
// window's only result.
int RunMainWindow(Clock& clock, AccountRecord& account, PlatformSession& session,
                  const AppConfig& config, MainWindowHooks hooks = {});

}  // namespace kelvarin::gui
