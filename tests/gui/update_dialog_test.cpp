// The download window against the maker's site in the sandbox: the bar, each ending's
// message, and that a package is either wholly installed or leaves the old files alone.
#include "gui/update/update_dialog.h"

#include <gtest/gtest.h>

#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "faults.h"
#include "maker/package_signer.h"
#include "update_sandbox_fixture.h"

namespace kelvarin::gui::test {
namespace {

using sandbox::MakerSite;

// What one run of the window showed and did.
struct WindowRun {
    // Empty as long as the window has not ended, which is how the cancel tests tell that a
    // download is still going.
    std::optional<UpdateOutcome> outcome;
    UpdateFailure failure = UpdateFailure::None;
    bool endsProgram = false;
    int maximum = 0;
    int finalValue = 0;
    std::vector<int> values;  // the bar's positions, in order
    std::vector<std::string> opened;
    // Counted, so that a second start of the new version would fail the test.
    int restarts = 0;
    // For each message box: whether the download window still stood under it, or its
    // "取消" could still be pressed.
    std::vector<bool> windowUnderBox;
};

// Run() gives the window recording hooks, lets it run to its end and copies the results into a
// WindowRun, because the dialog and its bar die when Run() returns.
class UpdateDialogTest : public UpdateSandboxTest {
protected:
    // Shows the window and waits until it has ended; during runs right after it is shown.
    WindowRun Run(const PackageJob& job, const std::function<void(UpdateDialog&)>& during = {}) {
        // Declared before the hooks and the dialog, which write into it by reference, so it
        // outlives both.
        WindowRun run;
        UpdateDialog::Hooks hooks;
        hooks.openPage = [&run](const std::string& address) { run.opened.push_back(address); };
        hooks.restart = [&run] { ++run.restarts; };
        hooks.downloadPage = MakerDownloadPage(session_.services());
        UpdateDialog dialog(job, hooks);
        auto& bar = Child<QProgressBar>(dialog, QStringLiteral("progress"));
        // Connected before the window is shown, so that the first movement of the bar is recorded
        // too.
        QObject::connect(&bar, &QProgressBar::valueChanged,
                         [&run](int value) { run.values.push_back(value); });
        auto& cancel = Child<QPushButton>(dialog, QStringLiteral("cancelButton"));
        // Called for each message box. An entry is false only if the window was hidden and its
        // cancel button disabled by the time the box appeared.
        boxes_.OnShown([&](const MessageBoxRequest&) {
            run.windowUnderBox.push_back(dialog.isVisible() || cancel.isEnabled());
        });
        // Created before the window is shown, because the window may finish while during() is
        // still running.
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.show();
        if (during) {
            during(dialog);
        }
        // Looks at the count first: wait() needs a further signal and would sit out its 30 seconds
        // if the window had already finished. It is an EXPECT because ASSERT cannot be used in a
        // function that returns a value.
        EXPECT_TRUE(finished.count() > 0 || finished.wait(30000));
        run.outcome = dialog.outcome();
        run.failure = dialog.failure();
        run.endsProgram = dialog.EndsProgram();
        run.maximum = bar.maximum();
        run.finalValue = bar.value();
        // The callback refers to run, the dialog and its button, so it has to be removed before
        // they go out of scope.
        boxes_.OnShown({});
        return run;
    }
};

TEST_F(UpdateDialogTest, ABigPackageFillsTheBarByBytesAndIsInstalled) {
    // About a second for the package, so the bar's 100 ms refresh sees it several times
    // however fast the build.
    site_->SetPackagePace(4096, std::chrono::milliseconds{50});
    const PackageJob job = Job();
    // At 4096 bytes every 50 ms, 65536 bytes take 16 steps or about 0.8 seconds, which leaves room
    // for several refreshes of the bar. It also means the bar's range is checked with a size that
    // does not fit into 16 bits.
    ASSERT_GT(job.size, 65535);
    const WindowRun run = Run(job);

    EXPECT_EQ(run.outcome, UpdateOutcome::Installed);
    EXPECT_EQ(run.maximum, job.size);
    EXPECT_EQ(run.finalValue, job.size);
    // The bar moved through the transfer rather than jumping from empty to full.
    ASSERT_GE(run.values.size(), 2u);
    // A first value strictly between empty and full shows that the bar moved while bytes were
    // still to come.
    EXPECT_GT(run.values.front(), 0);
    EXPECT_LT(run.values.front(), job.size);
    // Equal neighbours would pass; a step backwards would not.
    EXPECT_TRUE(std::is_sorted(run.values.begin(), run.values.end()));
    EXPECT_TRUE(run.endsProgram);
    ExpectNewFiles();

    // Must stop on another count, as both boxes are read by index below.
    ASSERT_EQ(boxes_.shown().size(), 2u);
    EXPECT_EQ(boxes_.shown()[0].text, QStringLiteral("更新成功，请重新启动程序！"));
    EXPECT_EQ(boxes_.shown()[0].caption, QStringLiteral("更新成功"));
    EXPECT_EQ(boxes_.shown()[0].icon, QMessageBox::Information);
    // Then the offer to start the new version; the recorder says yes.
    EXPECT_EQ(boxes_.shown()[1].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(run.restarts, 1);
    EXPECT_EQ(run.windowUnderBox, (std::vector<bool>{false, false}));
    EXPECT_TRUE(run.opened.empty());
}

TEST_F(UpdateDialogTest, DecliningTheRestartLeavesItToTheUser) {
    // Answers are used in the order given: Ok for the success message, No for the offer to
    // restart.
    boxes_.Answer(QMessageBox::Ok);
    boxes_.Answer(QMessageBox::No);
    const WindowRun run = Run(Job());
    EXPECT_EQ(run.outcome, UpdateOutcome::Installed);
    EXPECT_EQ(run.restarts, 0);
    // The installation itself ends the program; declining just means that nothing starts the new
    // version.
    EXPECT_TRUE(run.endsProgram);
    ExpectNewFiles();
}

// One way for an update to fail, with the single message box it must lead to and what follows from
// it.
struct FailureCase {
    const char* name;
    // Spoils one thing after the job has been made and before the window runs. It may change the
    // job, the site, the sandbox or the files on disk, and takes just the arguments it needs.
    std::function<void(UpdateSandboxTest&, MakerSite&, sandbox::Sandbox&, PackageJob&)> arrange;
    const char* message;
    QMessageBox::Icon icon;
    bool downloadPage;
    bool endsProgram;
};

void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.name;
}

// Adds the parameter through WithParamInterface, because the fixture already brings in
// ::testing::Test and TestWithParam would add it a second time.
class UpdateDialogFailureTest : public UpdateDialogTest,
                                public ::testing::WithParamInterface<FailureCase> {};

TEST_P(UpdateDialogFailureTest, ShowsItsMessageAndLeavesTheOldFiles) {
    const FailureCase& c = GetParam();
    PackageJob job = Job();
    c.arrange(*this, *site_, *sandbox_, job);
    // Read after arrange, since one case changes the program's folder itself and that changed
    // state is what has to survive.
    const FolderContents before = ReadFolder(program_);
    const WindowRun run = Run(job);

    // Leaves open which other outcome is reported; the message and the folder are what the case
    // fixes.
    EXPECT_NE(run.outcome, UpdateOutcome::Installed);
    EXPECT_EQ(ReadFolder(program_), before);
    ASSERT_EQ(boxes_.shown().size(), 1u);
    EXPECT_EQ(boxes_.shown()[0].text, QString::fromUtf8(c.message));
    EXPECT_EQ(boxes_.shown()[0].caption, QStringLiteral("更新失败"));
    EXPECT_EQ(boxes_.shown()[0].icon, c.icon);
    EXPECT_EQ(run.opened, c.downloadPage
                              ? std::vector<std::string>{MakerDownloadPage(session_.services())}
                              : std::vector<std::string>{});
    EXPECT_EQ(run.endsProgram, c.endsProgram);
    EXPECT_EQ(run.restarts, 0);
    // The bar's range follows the announced size even where the case has made that size wrong.
    EXPECT_EQ(run.maximum, job.size);
    EXPECT_EQ(run.windowUnderBox, std::vector<bool>{false});
}

// Shared by seven of the eight cases, which also open the download page and end the program.
constexpr const char* kFailed = "自动更新失败，请手动下载安装！";

INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateDialogFailureTest,
    ::testing::Values(
        FailureCase{"MoreBytesThanAnnounced",
                    [](UpdateSandboxTest&, MakerSite&, sandbox::Sandbox&, PackageJob& job) {
                        // The site still sends the whole package, so one byte more arrives than
                        // the job allows.
                        job.size -= 1;
                    },
                    kFailed, QMessageBox::Critical, true, true},
        FailureCase{"FewerBytesThanAnnounced",
                    [](UpdateSandboxTest&, MakerSite&, sandbox::Sandbox&, PackageJob& job) {
                        // The transfer ends normally, yet one byte short of what was announced.
                        job.size += 1;
                    },
                    kFailed, QMessageBox::Critical, true, true},
        FailureCase{"NoSignature",
                    [](UpdateSandboxTest&, MakerSite& site, sandbox::Sandbox&, PackageJob&) {
                        site.SetSignatureMissing(true);
                    },
                    kFailed, QMessageBox::Critical, true, true},
        FailureCase{"SignatureOfOtherBytes",
                    [](UpdateSandboxTest&, MakerSite& site, sandbox::Sandbox&, PackageJob&) {
                        // A signature from the sandbox's own signer but over different content, so
                        // finding a signature present is not enough to pass.
                        site.SetSignature(sandbox::PackageSigner().Sign("other bytes"));
                    },
                    kFailed, QMessageBox::Critical, true, true},
        FailureCase{"VerifiedButNotAZip",
                    [](UpdateSandboxTest&, MakerSite& site, sandbox::Sandbox&, PackageJob& job) {
                        site.SetPackage(std::string(70000, 'n'));
                        // Kept equal to the new package's length, so that the case does not fail
                        // on the size before the content is looked at.
                        job.size = 70000;
                    },
                    kFailed, QMessageBox::Critical, true, true},
        FailureCase{"AnEntryCannotBeWritten",
                    [](UpdateSandboxTest& test, MakerSite&, sandbox::Sandbox&, PackageJob& job) {
                        // A folder stands where the package's last file goes.
                        std::filesystem::remove(job.targetFolder / "share/kelvarin/demo-tool.sh");
                        // The file inside keeps the folder from being empty. As the blocked entry
                        // is the last one, the entries before it must not leave new files behind
                        // when it fails.
                        test.Write("share/kelvarin/demo-tool.sh/x/keep", "kept");
                    },
                    kFailed, QMessageBox::Critical, true, true},
        FailureCase{"DroppedConnection",
                    [](UpdateSandboxTest&, MakerSite&, sandbox::Sandbox& sandbox, PackageJob&) {
                        // A transfer that breaks off leads to the manual download, unlike the case
                        // below, where no connection is made at all.
                        sandbox.SetFaults(*sandbox::ParseFaultPlan("truncate=100"));
                    },
                    kFailed, QMessageBox::Critical, true, true},
        FailureCase{"PackageAddressUnreachable",
                    [](UpdateSandboxTest&, MakerSite&, sandbox::Sandbox&, PackageJob& job) {
                        // A loopback port where no server is expected, so the connection fails
                        // before a byte arrives. This is the one case that asks for a retry, opens
                        // no page and lets the program go on.
                        job.url = "http://127.0.0.1:1/kelvarin.zip";
                    },
                    "下载失败，请稍候重试！", QMessageBox::Warning, false, false}),
    [](const ::testing::TestParamInfo<FailureCase>& param) {
        // GoogleTest accepts only letters, digits and underscores here and needs each name to be
        // unique, so the case names are written without spaces.
        return std::string(param.param.name);
    });

TEST_F(UpdateDialogTest, CancelStopsTheTransferMidWayAndInstallsNothing) {
    // Slow enough to cancel in the middle: a package of 65536 bytes would take 64 steps of 10 ms.
    site_->SetPackagePace(1024, std::chrono::milliseconds{10});
    const PackageJob job = Job();
    bool downloadingAtClick = false;
    const WindowRun run = Run(job, [&](UpdateDialog& dialog) {
        auto& bar = Child<QProgressBar>(dialog, QStringLiteral("progress"));
        QObject::connect(
            &bar, &QProgressBar::valueChanged, &dialog, [&dialog, &downloadingAtClick] {
                auto& cancel = Child<QPushButton>(dialog, QStringLiteral("cancelButton"));
                // The bar may move again after the click. Returning here keeps such a move from
                // clicking twice or overwriting downloadingAtClick.
                if (!cancel.isEnabled()) {
                    return;
                }
                cancel.click();
                // The window answered at once: the download is still going, and stops at its
                // next read.
                downloadingAtClick = !dialog.outcome().has_value() && dialog.isVisible();
            });
    });
    // Starts out false, so this also fails if the bar never moved and nothing was clicked.
    EXPECT_TRUE(downloadingAtClick);
    EXPECT_EQ(run.outcome, UpdateOutcome::Cancelled);
    EXPECT_FALSE(run.endsProgram);
    EXPECT_LT(run.finalValue, job.size);
    // Cancelling is the user's own choice, so it brings no message and no download page.
    EXPECT_TRUE(boxes_.shown().empty());
    EXPECT_TRUE(run.opened.empty());
    ExpectOldFiles();
}

TEST_F(UpdateDialogTest, TheWindowAnswersWhileTheSiteHoldsTheAnswerBack) {
    const PackageJob job = Job();
    sandbox::FaultPlan plan = *sandbox::ParseFaultPlan("slow=100");
    // As long as Run() waits for the window to finish, so the cancel has to take effect without
    // the site's answer.
    plan.slowSeconds = 30;
    sandbox_->SetFaults(plan);
    bool downloadingAtClick = false;
    const WindowRun run = Run(job, [&](UpdateDialog& dialog) {
        // Escape and the close box are the same as "取消".
        QTimer::singleShot(200, &dialog, [&dialog, &downloadingAtClick] {
            // Closing asks for the cancel but does not hide the window at once; it stays visible
            // without an outcome until the download has stopped.
            dialog.close();
            downloadingAtClick = !dialog.outcome().has_value() && dialog.isVisible();
        });
    });
    EXPECT_TRUE(downloadingAtClick);
    EXPECT_EQ(run.outcome, UpdateOutcome::Cancelled);
    // The answer was still being held back, so the bar never left zero.
    EXPECT_EQ(run.finalValue, 0);
    ExpectOldFiles();
}

TEST_F(UpdateDialogTest, ClosingTheWindowMidDownloadEndsTheThreadAndLeavesTheOldFiles) {
    site_->SetPackagePace(1024, std::chrono::milliseconds{10});
    const PackageJob job = Job();
    {
        // Made directly instead of through Run(), which would wait for the window to finish; here
        // it is destroyed while still working.
        UpdateDialog dialog(job, {});
        auto& bar = Child<QProgressBar>(dialog, QStringLiteral("progress"));
        dialog.show();
        // Waits for the first bytes, so that the destructor meets a transfer in progress and not
        // one yet to begin.
        ASSERT_TRUE(WaitUntil([&] { return bar.value() > 0; }));
        EXPECT_LT(bar.value(), job.size);
    }  // the program ends here, with the download going
    EXPECT_TRUE(boxes_.shown().empty());
    ExpectOldFiles();
}

}  // namespace
}  // namespace kelvarin::gui::test
