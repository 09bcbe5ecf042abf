#include "gui/update/update_check_thread.h"

#include <QEventLoop>
#include <QWindow>
#include <optional>
#include <utility>

#include "base/app_paths.h"
#include "gui/update/update_alert_dialog.h"
#include "gui/update/update_dialog.h"
#include "update/install_target.h"
#include "update/package_installer.h"
#include "update/update_api.h"

namespace kelvarin::gui {

UpdateCheckThread::UpdateCheckThread(UpdateCheckHooks hooks, QDialog* loginDialog)
    : hooks_(std::move(hooks)), login_(loginDialog) {
    if (!hooks_.canInstall) {
        hooks_.canInstall = CanInstallInto;
    }
    if (hooks_.programFolder.empty()) {
        hooks_.programFolder = ProgramFolder();
    }
    if (login_) {
        QObject::connect(login_, &QDialog::finished, &caller_, [this] { loginEnded_ = true; });
    }
    thread_ = std::thread([this] { Run(); });
}

UpdateCheckThread::~UpdateCheckThread() {
    // The thread never waits for the windows' thread, and an abandoned check gives up soon;
    // what it handed to the windows goes with caller_.
    Abandon();
    thread_.join();
}

void UpdateCheckThread::Abandon() {
    abandoned_ = true;
    if (hooks_.abandon) {
        hooks_.abandon();
    }
}

void UpdateCheckThread::Run() {
    std::optional<UpdateInfo> offered;
    bool canInstall = false;
    if (hooks_.check()) {
        offered = CurrentUpdateInfo();
        // Asked here, not on the windows' thread: the package manager may take a while.
        canInstall = hooks_.canInstall(hooks_.programFolder);
        std::this_thread::sleep_for(hooks_.alertDelay);
    }
    // The rest is the windows' work, handed over whole: the offer, then the page.
    caller_.Post([this, offered, canInstall] {
        if (offered) {
            OfferUpdate(*offered, canInstall);
        }
        const std::string openUrl = CurrentUpdateInfo().open_url;
        if (ShouldOpenAddress(openUrl) && !abandoned_) {
            hooks_.openPage(openUrl);
        }
        finished_ = true;
    });
}

void UpdateCheckThread::OfferUpdate(const UpdateInfo& info, bool canInstall) {
    if (abandoned_) {
        return;
    }
    if (RunUpdateWindows(info, canInstall)) {
        EndProgram();
    }
}

bool UpdateCheckThread::RunUpdateWindows(const UpdateInfo& info, bool canInstall) {
    // Only the login dialog's window is hidden: hiding the dialog itself would end its modal
    // loop as if the user had closed it.
    QWindow* loginWindow = login_ && login_->isVisible() ? login_->windowHandle() : nullptr;
    if (loginWindow != nullptr) {
        loginWindow->hide();
    }

    bool endProgram = info.force_update;
    {
        UpdateAlertDialog alert(info, canInstall, login_);
        const bool accepted = RunWindow(alert) == QDialog::Accepted;
        if (accepted && canInstall) {
            PackageJob job;
            job.url = info.update_url;
            job.size = info.update_size;
            job.targetFolder = hooks_.programFolder;
            job.publicKey = hooks_.publicKey;
            UpdateDialog download(
                job, {hooks_.openPage, hooks_.restartProgram, hooks_.downloadPage}, login_);
            RunWindow(download);
            endProgram = endProgram || download.EndsProgram();
        } else if (accepted) {
            // A folder this user may not write: the maker's page has the new version to
            // install by hand, rather than an update that could only be half put in place.
            hooks_.openPage(hooks_.downloadPage);
        }
    }

    if (loginWindow != nullptr && login_ && !loginEnded_ && !endProgram) {
        // The dialog never knew it was hidden, so its own show() would do nothing.
        login_->windowHandle()->show();
        login_->raise();
        login_->activateWindow();
    }
    return endProgram;
}

int UpdateCheckThread::RunWindow(QDialog& window) {
    window.setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    int result = QDialog::Rejected;
    bool ended = false;
    QObject::connect(&window, &QDialog::finished, &loop, [&](int code) {
        result = code;
        ended = true;
        loop.quit();
    });
    window.show();
    window.raise();
    window.activateWindow();
    if (hooks_.windowShown) {
        hooks_.windowShown(window);
    }
    if (!ended) {
        loop.exec(QEventLoop::DialogExec);
    }
    return result;
}

void UpdateCheckThread::EndProgram() {
    quit_ = true;
    if (hooks_.endProgram) {
        hooks_.endProgram();
    }
}

}  // namespace kelvarin::gui
