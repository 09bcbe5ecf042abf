#include "gui/update/update_check_thread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <utility>

#include "gui/common/message_box.h"
#include "update/action_update.h"

namespace kelvarin::gui {

UpdateCheckThread::UpdateCheckThread(Check check, PageOpener openPage,
                                     std::function<void()> endProgram, QWidget* parent)
    : check_(std::move(check)),
      openPage_(std::move(openPage)),
      endProgram_(std::move(endProgram)),
      parent_(parent) {
    thread_ = std::thread([this] { Run(); });
}

UpdateCheckThread::~UpdateCheckThread() {
    // The thread may be waiting for the windows' thread (its message box, the page opener):
    // keep serving until it has ended.
    while (!finished_.load()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents |
                                        QEventLoop::ExcludeUserInputEvents);
    }
    thread_.join();
}

void UpdateCheckThread::Run() {
    if (check_() && CurrentUpdateInfo().force_update) {
        EndProgramForUpdate();
    }
    const std::string openUrl = CurrentUpdateInfo().open_url;
    if (ShouldOpenAddress(openUrl)) {
        caller_.Call([&] { openPage_(openUrl); });
    }
    finished_ = true;
    // Wakes the destructor's wait, which may sleep until the next event.
    caller_.Post([] {});
}

void UpdateCheckThread::EndProgramForUpdate() {
    quit_ = true;
    caller_.Call([&] {
        // Until this program installs updates itself, a compulsory one comes from the maker's
        // download page.
        ShowMessage(parent_, QMessageBox::Information, QStringLiteral("Kelvarin更新"),
                    QStringLiteral("检测到新版本，必须更新后才能继续使用，请下载新版本。"));
        openPage_(MakerDownloadPage());
        endProgram_();
    });
}

}  // namespace kelvarin::gui
