/*
 * Runs the update check beside a login dialog, with hooks standing in for the site, the browser
 * and the program's end. The check hook runs on a thread of its own, puts its offer into the
 * shared current UpdateInfo and returns whether a newer version exists; the other hooks record
 * which pages, alerts and endings follow. A table of cases drives the full path through a modal
 * login, and two separate tests end or abandon the check while it is still waiting for its answer.
 * The tests reset the shared UpdateInfo before and after, so one offer does not leak into the next
 * test.
 */
#include "gui/update/update_check_thread.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QPushButton>
#include <QTimer>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "gui/common/web_view.h"
#include "gui_test_support.h"
#include "login_through_update_check.h"
#include "update/update_api.h"
#include "update/update_info.h"

namespace kelvarin::gui::test {
namespace {

// kNone is for cases that expect no alert; should one appear after all, the test presses its
// second button.
enum class Answer { kNone, kUpdate, kLater };

// The cases fill this struct by position, so a field that is added or moved has to be matched in
// each of them.
struct CheckCase {
    const char* name;
    bool answered;  // the maker's site answered
    int version;    // the version it offers
    // Matters only together with a newer version: SameVersion sets it and still expects no alert.
    bool forceUpdate;
    // Opened even when the offered version is not newer, as SameVersion shows; an address of a
    // single character is not opened.
    const char* openUrl;
    bool canInstall;  // the program's folder may be written
    Answer answer;    // the button pressed in the alert
    // Expected:
    const char* laterText;  // the alert's second button; nullptr: no alert at all
    // Not looked at when laterText is nullptr.
    const char* updateText;
    bool endsProgram;
    std::vector<std::string> pagesOpened;  // "download" stands for the maker's download page
};

// Keeps ctest's lines short: the case's name instead of its bytes, in place of its index (a
// name generator as well would have ctest show the name twice).
void PrintTo(const CheckCase& c, std::ostream* out) {
    *out << c.name;
}

class UpdateCheckThreadTest : public ::testing::TestWithParam<CheckCase> {
protected:
    void SetUp() override {
        // Set as the default before a window is created, so web views made during the test use the
        // text browser.
        WebView::SetDefaultMode(WebView::Mode::kTextBrowser);
        SetCurrentUpdateInfo(UpdateInfo{});
    }
    void TearDown() override { SetCurrentUpdateInfo(UpdateInfo{}); }
};

// The login dialog runs modally, as at start: the update windows come up inside its loop, it
// must survive stepping aside for them, and only the program's end may close it.
TEST_P(UpdateCheckThreadTest, TheOfferReachesTheWindowsInOrder) {
    const CheckCase& c = GetParam();
    // The alert is a dialog reached through windowShown, not a message box, so this recorder has
    // to stay empty in each case.
    MessageBoxRecorder boxes;
    QDialog login;
    std::vector<std::string> opened;
    // Counted rather than flagged, so that ending the program twice fails the test too.
    int ended = 0;
    int alerts = 0;
    QString laterText;
    QString updateText;
    bool loginHiddenDuringAlert = false;

    UpdateCheckHooks hooks;
    hooks.check = [&] {
        if (!c.answered) {
            // Leaves the empty info from SetUp in place, so there is neither an offer nor a page
            // to open.
            return false;
        }
        UpdateInfo info;
        info.version = c.version;
        info.force_update = c.forceUpdate;
        info.open_url = c.openUrl;
        // Stored before the return, because the hook itself hands back just a bool; the version
        // and the page's address travel through the shared info.
        SetCurrentUpdateInfo(info);
        return info.HasNewerVersion();
    };
    hooks.openPage = [&](const std::string& address) { opened.push_back(address); };
    hooks.downloadPage = MakerDownloadPage(Services{});
    // Rejecting the login is what makes its result Rejected, so that result below shows that the
    // program's end closed it.
    hooks.endProgram = [&] {
        ++ended;
        login.reject();
    };
    // Ignores the folder it is asked about, so the case alone decides and the folder need not
    // exist.
    hooks.canInstall = [&](const std::filesystem::path&) { return c.canInstall; };
    hooks.programFolder = "/nonexistent-program-folder";
    hooks.alertDelay = std::chrono::milliseconds{0};
    // Copies what it sees into locals, since the checks come after the window has gone.
    hooks.windowShown = [&](QDialog& window) {
        ++alerts;
        loginHiddenDuringAlert = !login.isVisible();
        laterText = Child<QPushButton>(window, QStringLiteral("laterButton")).text();
        updateText = Child<QPushButton>(window, QStringLiteral("updateButton")).text();
        const QString button = c.answer == Answer::kUpdate ? QStringLiteral("updateButton")
                                                           : QStringLiteral("laterButton");
        // The click waits for the event loop, so it comes after this hook has returned. The
        // button's name is captured by value because the local is gone by then, and the window as
        // context drops the click if the window dies first.
        QTimer::singleShot(0, &window,
                           [&window, button] { Child<QPushButton>(window, button).click(); });
    };

    // Declared after the locals that the hooks refer to, so it is destroyed before them even when
    // the ASSERT below returns early.
    std::optional<UpdateCheckThread> thread;
    thread.emplace(std::move(hooks), &login);
    const int result = ExecLoginThroughCheck(login, *thread, 10000);
    ASSERT_TRUE(WaitUntil([&] { return thread->Finished(); }));
    // Has to be read before reset() destroys the thread object.
    const bool quit = thread->QuitRequested();
    thread.reset();

    EXPECT_EQ(result, c.endsProgram ? QDialog::Rejected : QDialog::Accepted);
    EXPECT_EQ(quit, c.endsProgram);
    EXPECT_EQ(ended, c.endsProgram ? 1 : 0);
    EXPECT_TRUE(boxes.shown().empty());
    if (c.laterText == nullptr) {
        EXPECT_EQ(alerts, 0);
    } else {
        EXPECT_EQ(alerts, 1);
        EXPECT_TRUE(loginHiddenDuringAlert);
        EXPECT_EQ(laterText, QString::fromUtf8(c.laterText));
        EXPECT_EQ(updateText, QString::fromUtf8(c.updateText));
    }
    std::vector<std::string> expected = c.pagesOpened;
    // Turns the marker into the same address that the downloadPage hook was given.
    for (auto& page : expected) {
        if (page == "download") {
            page = MakerDownloadPage(Services{});
        }
    }
    // Order counts: where both pages open, the download page chosen in the alert comes before the
    // offer's own page.
    EXPECT_EQ(opened, expected);
}

// One above the version being built, so it stays newer whatever that version is.
constexpr int kNewer = PROGRAM_VERSION + 1;
constexpr const char* kOpen = "http://maker/open";

// The update button is pressed only where the folder cannot be written, which leads to the
// download page instead of a download. In ReadOnlyFolderCompulsory that press opens the download
// page, then the offer's page, and still ends the program; the optional twin opens the same two
// pages and lets the login go on.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateCheckThreadTest,
    ::testing::Values(
        CheckCase{
            "NoAnswer", false, 0, false, "", true, Answer::kNone, nullptr, nullptr, false, {}},
        CheckCase{"SameVersion",
                  true,
                  PROGRAM_VERSION,
                  true,
                  kOpen,
                  true,
                  Answer::kNone,
                  nullptr,
                  nullptr,
                  false,
                  {kOpen}},
        CheckCase{"OptionalLater",
                  true,
                  kNewer,
                  false,
                  kOpen,
                  true,
                  Answer::kLater,
                  "等等再说",
                  "立即更新",
                  false,
                  {kOpen}},
        CheckCase{"CompulsoryQuit",
                  true,
                  kNewer,
                  true,
                  kOpen,
                  true,
                  Answer::kLater,
                  "退出",
                  "立即更新",
                  true,
                  {kOpen}},
        CheckCase{"OneCharacterOpenUrl",
                  true,
                  kNewer,
                  false,
                  "x",
                  true,
                  Answer::kLater,
                  "等等再说",
                  "立即更新",
                  false,
                  {}},
        CheckCase{"ReadOnlyFolderOptional",
                  true,
                  kNewer,
                  false,
                  kOpen,
                  false,
                  Answer::kUpdate,
                  "等等再说",
                  "打开下载页面",
                  false,
                  {"download", kOpen}},
        CheckCase{"ReadOnlyFolderCompulsory",
                  true,
                  kNewer,
                  true,
                  kOpen,
                  false,
                  Answer::kUpdate,
                  "退出",
                  "打开下载页面",
                  true,
                  {"download", kOpen}},
        CheckCase{"ReadOnlyFolderLater",
                  true,
                  kNewer,
                  false,
                  "",
                  false,
                  Answer::kLater,
                  "等等再说",
                  "打开下载页面",
                  false,
                  {}}));

TEST(UpdateCheckThreadEndTest, AnOfferArrivingAfterTheProgramEndedShowsNoWindow) {
    SetCurrentUpdateInfo(UpdateInfo{});
    // Atomic because the test's thread sets it while the check's thread polls it.
    std::atomic<bool> release{false};
    int alerts = 0;
    std::vector<std::string> opened;
    UpdateCheckHooks hooks;
    hooks.check = [&] {
        // Holds the answer back until the test is about to destroy the thread object.
        while (!release.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds{1});
        }
        UpdateInfo info;
        info.version = kNewer;
        info.open_url = kOpen;
        SetCurrentUpdateInfo(info);
        return true;
    };
    hooks.openPage = [&](const std::string& address) { opened.push_back(address); };
    hooks.downloadPage = MakerDownloadPage(Services{});
    hooks.alertDelay = std::chrono::milliseconds{0};
    // Closes a window that does come up at once, so the failure shows as a count and not as a test
    // stuck in a modal window.
    hooks.windowShown = [&](QDialog& window) {
        ++alerts;
        window.reject();
    };
    {
        // The block ends right after the release, so the answer meets the destructor. What the
        // hooks refer to is declared outside the block and outlives the thread object.
        UpdateCheckThread thread(std::move(hooks));
        // The user has closed the login dialog; the site answers while the program ends.
        release = true;
    }
    SetCurrentUpdateInfo(UpdateInfo{});
    EXPECT_EQ(alerts, 0);
    // Nothing opens once the program is ending.
    EXPECT_TRUE(opened.empty());
}

TEST(UpdateCheckThreadEndTest, LeavingTheLoginGivesUpTheCheckAndOpensNothingAfter) {
    SetCurrentUpdateInfo(UpdateInfo{});
    std::atomic<bool> abandoned{false};
    std::vector<std::string> opened;
    UpdateCheckHooks hooks;
    // A site that answers only when the request is given up, as an abandoned transfer ends.
    hooks.check = [&] {
        // The offer is stored before the wait, so a page's address is already there when the check
        // is given up.
        UpdateInfo info;
        info.open_url = kOpen;
        SetCurrentUpdateInfo(info);
        while (!abandoned.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds{1});
        }
        // A false answer alone would not keep the page closed, since SameVersion opens it after
        // one; the empty list below is therefore owed to Abandon().
        return false;
    };
    hooks.abandon = [&] { abandoned = true; };
    hooks.openPage = [&](const std::string& address) { opened.push_back(address); };
    hooks.downloadPage = MakerDownloadPage(Services{});
    {
        UpdateCheckThread thread(std::move(hooks));
        thread.Abandon();
        // Abandon() must have called the hook by the time it returns; otherwise the check would go
        // on polling.
        EXPECT_TRUE(abandoned.load());
        ASSERT_TRUE(WaitUntil([&] { return thread.Finished(); }));
    }
    SetCurrentUpdateInfo(UpdateInfo{});
    EXPECT_TRUE(opened.empty());
}

}  // namespace
}  // namespace kelvarin::gui::test
