#pragma once

#include <QPointer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "gui/common/gui_caller.h"
#include "update/update_info.h"

namespace kelvarin::gui {

// Asks the maker's site for a newer version while the login dialog is up, so that a slow or
// dead site never holds the user back. A compulsory update that this program cannot take
// ends the program: the user is told, the maker's download page is opened and endProgram runs
// on the windows' thread. When the check has finished, the version document's open_url is
// opened.
class UpdateCheckThread final {
public:
    using Check = std::function<bool()>;  // true when a newer version is offered
    using PageOpener = std::function<void(const std::string& address)>;

    // Starts the check at once; parent is the window the message box stands over.
    UpdateCheckThread(Check check, PageOpener openPage, std::function<void()> endProgram,
                      QWidget* parent = nullptr);
    // Waits for the thread, serving its calls to the windows meanwhile.
    ~UpdateCheckThread();
    Q_DISABLE_COPY_MOVE(UpdateCheckThread)

    // Whether the check asked the program to end; read after the login dialog has ended.
    bool QuitRequested() const { return quit_.load(); }
    // Whether the thread has ended.
    bool Finished() const { return finished_.load(); }

private:
    void Run();
    void EndProgramForUpdate();

    Check check_;
    PageOpener openPage_;
    std::function<void()> endProgram_;
    QPointer<QWidget> parent_;
    GuiCaller caller_;
    std::atomic<bool> quit_{false};
    std::atomic<bool> finished_{false};
    std::thread thread_;
};

}  // namespace kelvarin::gui
