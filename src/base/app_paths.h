#pragma once

#include <filesystem>

namespace kelvarin {

// The folder that holds the settings files, the sound files and services.json:
// $KELVARIN_HOME if set, else $XDG_CONFIG_HOME/kelvarin, else ~/.config/kelvarin.
// Created (mode 0700) on first use; an empty path means it could not be created.
std::filesystem::path SettingsFolder();

// The folder of the running program's executable (where an update package's entries go).
std::filesystem::path ProgramFolder();

}  // namespace kelvarin
