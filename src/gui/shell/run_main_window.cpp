#include "gui/shell/run_main_window.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include "gui/shell/open_page.h"
#include "update/update_info.h"

namespace kelvarin::gui {

int RunMainWindow(MainWindow& window, const std::function<void()>& whenShown) {
    OpenPage(CurrentUpdateInfo().login_url);

    // The window may sit in the tray with no window shown: that must not end the program.
    const bool quitOnLastWindow = QApplication::quitOnLastWindowClosed();
    QApplication::setQuitOnLastWindowClosed(false);
    window.show();
    if (whenShown) {
        whenShown();
    }
    if (!window.ended()) {
        QEventLoop loop;
        QObject::connect(&window, &MainWindow::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    window.hide();
    if (OpenPage(CurrentUpdateInfo().exit_url)) {
        // A moment for the browser to take the page, while the engines go on being served.
        QEventLoop pause;
        QTimer::singleShot(500, &pause, &QEventLoop::quit);
        pause.exec(QEventLoop::ExcludeUserInputEvents);
    }
    window.StopEngines();
    QApplication::setQuitOnLastWindowClosed(quitOnLastWindow);
    return 0;
}

int RunMainWindow(Clock& clock, AccountRecord& account, PlatformSession& session,
                  const AppConfig& config, MainWindowHooks hooks) {
    MainWindow window(clock, account, session, config, std::move(hooks));
    return RunMainWindow(window, [&window] { window.PlayFirstAccount(); });
}

}  // namespace kelvarin::gui
