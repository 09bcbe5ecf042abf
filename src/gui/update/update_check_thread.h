#pragma once

#include <QDialog>
#include <QPointer>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "gui/common/gui_caller.h"
#include "update/update_info.h"

namespace kelvarin::gui {

// What the update check reaches outside itself; tests record or replace each.
struct UpdateCheckHooks {
    std::function<bool()> check;    // asks the maker's site; true when a newer version is offered
    std::function<void()> abandon;  // any thread: a check under way gives up soon; may be empty
    std::function<void(const std::string& address)> openPage;  // the user's browser
    std::string downloadPage;  // the maker's download page, for an update that cannot be placed
    std::function<void()> endProgram;      // on the windows' thread: the program ends
    std::function<void()> restartProgram;  // starts the installed version; may be empty
    // Where the package's entries go; empty means the folder of the running program.
    std::filesystem::path programFolder;
    // Whether an update can be put in that folder (CanInstallInto when empty).
    std::function<bool(const std::filesystem::path&)> canInstall;
    std::string publicKey;  // the update-signing key; empty means the key setting
    // The pause between the answer and the alert, so that the alert does not pop up in the
    // very moment the login dialog appears.
    std::chrono::milliseconds alertDelay{1000};
    // Told of each update window as it is shown (tests press its buttons).
    std::function<void(QDialog& window)> windowShown;
};

// Asks the maker's site for a newer version while the login dialog is up, so that a slow or
// dead site never holds the user back. When one is offered, the login dialog steps aside for
// the update alert and, if the user chooses to update, the download window; it comes back
// afterwards unless the program ends: after an install, after a package that could not be
// used, and whenever a compulsory update was not installed. When the check has finished, the
// version document's open_url is opened.
class UpdateCheckThread final {
public:
    // Starts the check at once. loginDialog is the window the update windows stand over and
    // that steps aside for them.
    UpdateCheckThread(UpdateCheckHooks hooks, QDialog* loginDialog = nullptr);
    // Abandons the check and waits for the thread, which never waits for the windows. Update
    // windows not yet shown are not shown any more: the program is ending.
    ~UpdateCheckThread();
    Q_DISABLE_COPY_MOVE(UpdateCheckThread)

    // The user left before signing in: the check under way is given up, and neither an update
    // window nor the version document's page is opened any more. Windows' thread only.
    void Abandon();

    // Whether the check asked the program to end; read after the login dialog has ended.
    bool QuitRequested() const { return quit_.load(); }
    // Whether the check has done all it does: asked, and shown what it had to show.
    bool Finished() const { return finished_.load(); }

private:
    void Run();
    // On the windows' thread: the alert and what follows it; canInstall tells whether the
    // program's folder may take the update.
    void OfferUpdate(const UpdateInfo& info, bool canInstall);
    // On the windows' thread: true when the program must end.
    bool RunUpdateWindows(const UpdateInfo& info, bool canInstall);
    int RunWindow(QDialog& window);
    void EndProgram();

    UpdateCheckHooks hooks_;
    QPointer<QDialog> login_;
    bool loginEnded_ = false;  // windows' thread only
    bool abandoned_ = false;   // windows' thread only
    GuiCaller caller_;
    std::atomic<bool> quit_{false};
    std::atomic<bool> finished_{false};
    std::thread thread_;
};

}  // namespace kelvarin::gui
