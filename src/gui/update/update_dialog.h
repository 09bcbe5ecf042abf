#pragma once

#include <QDialog>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "gui/common/gui_caller.h"
#include "update/package_installer.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace kelvarin::gui {

// "自动更新": fetches the update package on a thread of its own once shown, with a bar over
// its whole announced size, verifies and installs it, tells the user how it ended and, after
// an install, offers to start the new version at once. "取消", Escape and the close box stop
// the download at its next read; the dialog stays until the thread has ended, and then ends
// with Cancel whatever happened (the opener reads outcome()).
class UpdateDialog final : public QDialog {
public:
    struct Hooks {
        std::function<void(const std::string& address)> openPage;  // the user's browser
        std::function<void()> restart;  // starts the program again; may be empty
        std::string downloadPage;       // the maker's download page, for a failed update
    };

    // job's progress and running are the dialog's own and are replaced.
    UpdateDialog(PackageJob job, Hooks hooks, QWidget* parent = nullptr);
    // Stops a download still running and waits for its thread.
    ~UpdateDialog() override;
    Q_DISABLE_COPY_MOVE(UpdateDialog)

    // How the download ended; nothing while it runs or before it started.
    std::optional<UpdateOutcome> outcome() const { return outcome_; }
    UpdateFailure failure() const { return failure_; }
    // Whether the program must end now: after an install, and after a package that came but
    // could not be used.
    bool EndsProgram() const;

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void CreateWidgets(std::int64_t size);
    void Start();
    void Finish();
    void ShowProgress();

    PackageJob job_;
    Hooks hooks_;
    QLabel* label_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QTimer* progressTimer_ = nullptr;
    std::optional<UpdateOutcome> outcome_;
    UpdateFailure failure_ = UpdateFailure::None;

    GuiCaller caller_;  // the worker's way back to this window
    std::atomic<bool> running_{false};
    // Bytes received so far: written after every read, shown by the timer, so that a fast
    // download does not flood the window with updates.
    std::atomic<std::int64_t> received_{0};
    UpdateResult result_;  // written by the worker; read after it has been joined
    std::thread worker_;
};

}  // namespace kelvarin::gui
