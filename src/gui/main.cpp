// kelvarin: the desktop program. Signs the user in from the login dialog; the main window
// with the game panel follows the sign-in.

#include <stdlib.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QStringList>
#include <cstdio>
#include <string>

#include "base/app_paths.h"
#include "gui/common/alert_sound.h"
#include "gui/common/key_filter.h"
#include "gui/login/dialog_login.h"
#include "gui/shell/app_setup.h"
#include "settings/account_record.h"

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
        QStringLiteral("The settings folder (default: $KELVARIN_HOME, else ~/.config/kelvarin)."),
        QStringLiteral("DIR"));
    parser.addOptions({help, version, home});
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
    if (parser.isSet(home)) {
        ::setenv("KELVARIN_HOME", parser.value(home).toLocal8Bit().constData(), 1);
    }

    QApplication app(argc, argv);
    const auto folder = SettingsFolder();
    if (folder.empty()) {
        std::fprintf(stderr, "kelvarin: the settings folder cannot be created\n");
        return 2;
    }

    LoadQtTranslations(app);
    UseChineseFont(app);
    KeyFilter keyFilter;
    app.installEventFilter(&keyFilter);
    ShipAlertSound(folder);

    EffectAlertSound sound;
    bool signedIn = false;
    {
        DialogLogin login(folder, sound);
        signedIn = login.exec() == QDialog::Accepted;
    }
    if (!signedIn) {
        return 0;
    }
    // The main window takes over from here once it exists; until then the program says who
    // signed in and ends.
    const auto account = g_account.Snapshot();
    std::printf("已登录 %u\n", account.uin);
    return 0;
}
