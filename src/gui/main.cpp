// kelvarin: the desktop program. Reads its options, prepares the settings folder and hands
// over to the windows.

#include <QApplication>
#include <QCommandLineParser>
#include <QStringList>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "base/app_paths.h"
#include "base/atomic_file.h"
#include "base/clock.h"
#include "base/version.h"
#include "gui/common/key_filter.h"
#include "gui/common/web_view.h"
#include "gui/common/window_focus.h"
#include "gui/shell/app_setup.h"
#include "gui/shell/start_up.h"
#include "update/install_journal.h"

int main(int argc, char** argv) {
    using namespace kelvarin;
    using namespace kelvarin::gui;

    // The options are read before the windows' connection to the display is opened, so
    // that --help and --version work without one.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("kelvarin: plays Trellvox unattended."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Shows this help."));
    const QCommandLineOption version(QStringLiteral("version"),
                                     QStringLiteral("Shows the program's version."));
    const QCommandLineOption home(
        QStringLiteral("home"),
        QStringLiteral("The settings folder (default: $KELVARIN_HOME, else "
                       "$XDG_CONFIG_HOME/kelvarin, else ~/.config/kelvarin)."),
        QStringLiteral("DIR"));
    const QCommandLineOption timeScaleOption(
        QStringLiteral("time-scale"),
        QStringLiteral("Runs the game's clock N times as fast as real time, for the sandbox "
                       "demo; the sandbox must run with the same scale."),
        QStringLiteral("N"), QStringLiteral("1"));
    parser.addOptions({help, version, home, timeScaleOption});
    // Qt's own options (-platform, -style...) are unknown here: the application object reads
    // them.
    parser.parse(arguments);
    if (parser.isSet(help)) {
        std::printf("%s",
                    parser.helpText()
                        .replace(QStringLiteral("<executable_name>"), QStringLiteral("kelvarin"))
                        .toLocal8Bit()
                        .constData());
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("kelvarin %s\n", KELVARIN_VERSION_TEXT);
        return 0;
    }
    // The one place that reads where the settings live: everything below is handed the folder.
    const std::filesystem::path folder = ChooseSettingsFolder(
        parser.isSet(home)
            ? std::optional<std::string>(parser.value(home).toLocal8Bit().toStdString())
            : std::nullopt,
        ProcessEnvironment());

    bool scaleRead = false;
    const double timeScale = parser.value(timeScaleOption).toDouble(&scaleRead);
    if (!scaleRead || !(timeScale > 0)) {
        std::fprintf(stderr, "kelvarin: bad value for --time-scale (a number above 0)\n");
        return 2;
    }

    PrepareWebEngineEnvironment();
    // As the browser engine expects it, or it warns; drawn without OpenGL, nothing is shared.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // Lets the desktop match the windows with the installed entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.kelvarin.Kelvarin"));
    if (!MakeSettingsFolder(folder)) {
        std::fprintf(stderr, "kelvarin: the settings folder cannot be created\n");
        return 2;
    }
    RemoveStaleTemporaryFiles(folder);
    // An update whose placing was cut short left old and new program files side by side.
    const InstallRecovery recovery = RecoverInterruptedInstalls(ProgramFolder());
    if (recovery.rolledBack > 0) {
        std::fprintf(stderr,
                     "kelvarin: an interrupted update was rolled back: the program files "
                     "are those from before it\n");
    }
    for (const std::string& problem : recovery.problems) {
        std::fprintf(stderr, "kelvarin: %s\n", problem.c_str());
    }

    LoadQtTranslations(app);
    UseChineseFont(app);
    UseProgramIcon(app);
    KeyFilter keyFilter;
    app.installEventFilter(&keyFilter);
    WindowFocus windowFocus;
    app.installEventFilter(&windowFocus);
    ShipAlertSound(folder);

    const std::unique_ptr<Clock> clock = MakeClock(timeScale);
    return RunProgram(folder, *clock);
}
