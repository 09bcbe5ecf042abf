// The whole update at start against the maker's site in the sandbox: the check, the alert
// over the hidden login dialog, the download window and the install into a program folder.
#include <gtest/gtest.h>

#include <QDialog>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "gui/common/web_view.h"
#include "gui/update/update_check_thread.h"
#include "login_through_update_check.h"
#include "update_sandbox_fixture.h"

namespace kelvarin::gui::test {
namespace {

// Runs the start-up update from check to finished or cancelled install, four times with different
// parameters. Hooks stand in for the program's side: they run the check, click through each window
// as it appears, and count the calls to end or restart the program. The hidden login dialog's
// result, those counts, the recorded window titles and the files in the program folder then have
// to agree with the case's expected values.
enum class InDownload { kWait, kCancel };

struct InstallCase {
    const char* name;
    bool forced;
    InDownload inDownload;
    // Expected:
    bool installed;
    // Kept apart from installed because the two differ in one case: a compulsory update that is
    // cancelled installs nothing and still ends the program.
    bool endsProgram;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// InstallCase. Without it a failure prints the raw bytes of the parameter.
void PrintTo(const InstallCase& c, std::ostream* out) {
    *out << c.name;
}

class UpdateInstallTest : public UpdateSandboxTest,
                          public ::testing::WithParamInterface<InstallCase> {};

TEST_P(UpdateInstallTest, TheOfferAtStartEndsAsTheUserChose) {
    const InstallCase& c = GetParam();
    if (c.forced) {
        site_->SetVersionDocument(sandbox::VersionDocument::ForcedUpdate);
    }
    site_->SetPackagePace(1024, std::chrono::milliseconds{5});
    // As the demo's site does: its package holds no program.
    site_->SetOfferEndsOnceFetched(true);

    // The hooks capture these locals by reference, so they are declared before the thread and
    // outlive it.
    QDialog login;
    std::vector<QString> windows;
    QUrl alertPage;
    std::vector<std::string> opened;
    int restarts = 0;
    int ended = 0;
    UpdateCheckHooks hooks;
    hooks.check = [this] { return CheckForUpdate(session_); };
    hooks.openPage = [&](const std::string& address) { opened.push_back(address); };
    // Rejecting the login dialog is what turns an ended program into the Rejected result checked
    // below.
    hooks.endProgram = [&] {
        ++ended;
        login.reject();
    };
    hooks.restartProgram = [&] { ++restarts; };
    hooks.programFolder = program_;
    hooks.publicKey = site_->publicKey();
    hooks.alertDelay = std::chrono::milliseconds{0};
    hooks.windowShown = [&](QDialog& window) {
        windows.push_back(window.windowTitle());
        if (window.objectName() == QStringLiteral("UpdateAlertDialog")) {
            alertPage = Child<WebView>(window, QStringLiteral("webView")).address();
            // The click is queued, so it runs only after this hook has returned to the event loop.
            // With the window as context, it is dropped if the window is destroyed first.
            QTimer::singleShot(0, &window, [&window] {
                Child<QPushButton>(window, QStringLiteral("updateButton")).click();
            });
            return;
        }
        // A window that is not the alert is taken to be the download window.
        if (c.inDownload == InDownload::kCancel) {
            auto& bar = Child<QProgressBar>(window, QStringLiteral("progress"));
            // Cancelling on a change of the bar's value, not when the window opens, makes the
            // cancel arrive once progress has been reported.
            QObject::connect(&bar, &QProgressBar::valueChanged, &window, [&window] {
                Child<QPushButton>(window, QStringLiteral("cancelButton")).click();
            });
        }
    };

    // The optional lets the test destroy the thread at a chosen point, after it has finished and
    // before the results are read.
    std::optional<UpdateCheckThread> thread;
    thread.emplace(std::move(hooks), &login);
    const int result = ExecLoginThroughCheck(login, *thread, 30000);
    ASSERT_TRUE(WaitUntil([&] { return thread->Finished(); }));
    thread.reset();

    EXPECT_EQ(windows,
              (std::vector<QString>{QStringLiteral("Kelvarin更新"), QStringLiteral("自动更新")}));
    EXPECT_EQ(alertPage.toString().toStdString(), CurrentUpdateInfo().alert_url);
    // For example, CompulsoryCancelledEnds expects Rejected, one ended call, no restart and the
    // old files.
    EXPECT_EQ(result, c.endsProgram ? QDialog::Rejected : QDialog::Accepted);
    EXPECT_EQ(ended, c.endsProgram ? 1 : 0);
    EXPECT_EQ(restarts, c.installed ? 1 : 0);
    EXPECT_TRUE(opened.empty());
    // The program started again after the install is not offered the same version again.
    EXPECT_EQ(CheckForUpdate(session_), !c.installed);
    if (c.installed) {
        ExpectNewFiles();
        EXPECT_EQ(boxes_.texts().front(), QStringLiteral("更新成功，请重新启动程序！"));
    } else {
        ExpectOldFiles();
        EXPECT_TRUE(boxes_.shown().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateInstallTest,
    ::testing::Values(
        InstallCase{"Installed", false, InDownload::kWait, true, true},
        InstallCase{"CompulsoryInstalled", true, InDownload::kWait, true, true},
        InstallCase{"CancelledLoginComesBack", false, InDownload::kCancel, false, false},
        InstallCase{"CompulsoryCancelledEnds", true, InDownload::kCancel, false, true}),
    [](const ::testing::TestParamInfo<InstallCase>& param) {
        // The name becomes the suffix of the test's name, so it must be unique and hold only
        // letters, digits or underscores.
        return std::string(param.param.name);
    });

}  // namespace
}  // namespace kelvarin::gui::test
