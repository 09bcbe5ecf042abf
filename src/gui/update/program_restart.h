#pragma once

#include <QString>
#include <QStringList>
#include <filesystem>

namespace kelvarin::gui {

// How this program was started, so that it can start its new version the same way after an
// update: the executable's path (taken before the update replaces its file, after which the
// running process's own link to it names a deleted file), its arguments, and the settings
// folder it uses.
struct RestartCommand {
    QString executable;
    QStringList arguments;
    std::filesystem::path settingsFolder;
};

// The command of the running program, with the settings folder it was given.
RestartCommand CurrentRestartCommand(const std::filesystem::path& settingsFolder);

// Starts the program again, detached, with KELVARIN_HOME set to the same settings folder so
// that the new process signs in with the same accounts and options. False when it could not
// be started.
bool StartProgramAgain(const RestartCommand& command);

}  // namespace kelvarin::gui
