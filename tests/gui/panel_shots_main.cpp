// kelvarin-panel-shots DIR: the pictures of the main window, with one account and with
// three, and of the tray menu. Run under a display server; a tool, not a test.
#include <QApplication>
#include <cstdio>
#include <filesystem>

#include "accounts_shots.h"
#include "gui/common/key_filter.h"
#include "gui/common/web_view.h"
#include "gui/common/window_focus.h"
#include "gui/shell/app_setup.h"
#include "panel_shots.h"

int main(int argc, char** argv) {
    kelvarin::gui::PrepareWebEngineEnvironment();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    kelvarin::gui::UseChineseFont(app);
    // The keyboard as the program has it, with the focus ringed.
    kelvarin::gui::KeyFilter keys;
    app.installEventFilter(&keys);
    kelvarin::gui::WindowFocus windows;
    app.installEventFilter(&windows);
    if (argc != 2) {
        std::fprintf(stderr, "usage: kelvarin-panel-shots DIR\n");
        return 2;
    }
    std::filesystem::create_directories(argv[1]);
    const bool panel = kelvarin::gui::test::ShootMainWindow(argv[1]);
    const bool accounts = kelvarin::gui::test::ShootAccounts(argv[1]);
    return panel && accounts ? 0 : 1;
}
