#pragma once

#include <functional>

#include "base/clock.h"
#include "gui/shell/main_window.h"

namespace kelvarin::gui {

// The program after the first login or with the accounts brought back: opens the version
// document's login page, shows the window, runs `whenShown` (which starts the accounts), runs
// the window until it ends, opens the exit page, and stops every engine before it returns.
// Returns 0, the window's only result.
int RunMainWindow(MainWindow& window, const std::function<void()>& whenShown);

// The same for one account signed in, which plays with session's login.
int RunMainWindow(Clock& clock, AccountRecord& account, PlatformSession& session,
                  const AppConfig& config, MainWindowHooks hooks = {});

}  // namespace kelvarin::gui
