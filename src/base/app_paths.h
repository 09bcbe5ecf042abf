#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace kelvarin {

// Reads an environment variable: nothing when it is not set.
using Environment = std::function<std::optional<std::string>(const char* name)>;
// The process's own environment. Only the programs' main functions read it for the settings
// folder; everything below them is handed the folder.
Environment ProcessEnvironment();

// The folder that holds the settings files, the sound files and services.json: `given` (a
// program's --home option) when there is one, else $KELVARIN_HOME, else
// $XDG_CONFIG_HOME/kelvarin, else ~/.config/kelvarin. An empty given folder or variable counts
// as none, as does an XDG_CONFIG_HOME that is no absolute path. Empty when no folder can be
// named. Creates nothing.
std::filesystem::path ChooseSettingsFolder(const std::optional<std::string>& given,
                                           const Environment& env);

// Creates the settings folder (mode 0700) when it is missing. False when the folder is empty
// or cannot be created.
bool MakeSettingsFolder(const std::filesystem::path& folder);

// The folder of the running program's executable (where an update package's entries go).
std::filesystem::path ProgramFolder();

}  // namespace kelvarin
