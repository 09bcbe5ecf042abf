/*
 * Captures the running program's command line as a plain value, from which a detached process is
 * launched later.
 */
#include "gui/update/program_restart.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

namespace kelvarin::gui {

RestartCommand CurrentRestartCommand(const std::filesystem::path& settingsFolder) {
    RestartCommand command;
    command.executable = QCoreApplication::applicationFilePath();
    // The first argument is the program's own name, which setProgram supplies again; kept, it
    // would reach the new process as an extra argument.
    command.arguments = QCoreApplication::arguments().mid(1);
    command.settingsFolder = settingsFolder;
    return command;
}

bool StartProgramAgain(const RestartCommand& command) {
    if (command.executable.isEmpty()) {
        return false;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With no folder given, the new process inherits KELVARIN_HOME as this one has it.
    if (!command.settingsFolder.empty()) {
        environment.insert(QStringLiteral("KELVARIN_HOME"),
                           QString::fromStdString(command.settingsFolder.string()));
    }
    QProcess process;
    process.setProgram(command.executable);
    process.setArguments(command.arguments);
    process.setProcessEnvironment(environment);
    return process.startDetached();
}

}  // namespace kelvarin::gui
