#pragma once

#include <filesystem>

#include "base/clock.h"

namespace kelvarin::gui {

// The program from the login dialog to its end, once the application object exists: the
// update check beside the login dialog, the main window with the game panel after a
// successful login, and the farewell page. Returns the process's exit status.
int RunProgram(const std::filesystem::path& folder, Clock& clock);

}  // namespace kelvarin::gui
