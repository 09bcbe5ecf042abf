// The main window: title, account labels, menu, tray, closing and minimising, the pages it
// opens, and the whole run after a login against the sandbox.
#include "gui/shell/main_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <vector>

#include "engine/known_friends.h"
#include "gui/login/login_dialog.h"
#include "gui/screens/car_market_dialog.h"
#include "gui/screens/earnings_dialog.h"
#include "gui/screens/game_settings_dialog.h"
#include "gui/shell/app_setup.h"
#include "gui/shell/open_page.h"
#include "gui/shell/run_main_window.h"
#include "gui/shell/start_up.h"
#include "login/password_digest.h"
#include "panel_test_fixture.h"
#include "settings/account_list.h"
#include "settings/account_lock.h"
#include "settings/account_record.h"
#include "settings/app_config.h"
#include "update/update_info.h"
#include "url_recorder.h"

namespace kelvarin::gui::test {

namespace {

// Builds one window per test on a scripted clock and a fixed account. The window is handed the
// fixture's own account_ and config_, so a test can change config_ after construction and the
// window acts on the new value.
class MainWindowTest : public ::testing::Test {
protected:
    PlatformSession session_;
    AppConfig config_;

    void SetUp() override {
        // This is a static default rather than a setting of one window, so it is chosen before the
        // window is constructed.
        WebView::SetDefaultMode(WebView::Mode::kTextBrowser);
        savedConfig_ = config_;
        // Filled in before the window exists, because the title test expects the labels and the
        // tab text to show this number and nick without any later update.
        account_.Update([](AccountSettings& account) {
            account.uin = 12345;
            account.nick = "阿明";
        });
        window_ = std::make_unique<MainWindow>(clock_, account_, session_, config_);
        KeepOffScreen();
    }
    void TearDown() override {
        // The window goes first, so nothing of it is left to read config_ while the saved values
        // are copied back.
        window_.reset();
        config_ = savedConfig_;
    }

    // Shown as far as the window can tell, but never painted: a big painted window has Qt
    // fill it on its own pool of threads, which the thread checker cannot follow.
    void KeepOffScreen() { window_->setAttribute(Qt::WA_DontShowOnScreen); }

    // close() runs the close event before it returns, and the extra pass delivers whatever that
    // event queued. A refused close looks the same from here, so callers check ended() or
    // isVisible() afterwards.
    void Close() {
        window_->close();
        QCoreApplication::processEvents();
    }

    kelvarin::test::ScriptClock clock_;
    AccountRecord account_;
    AppConfig savedConfig_;
    // Takes the place of real message boxes: Answer() sets the reply in advance and shown() keeps
    // what was asked. Being declared before window_, it also outlives it.
    MessageBoxRecorder boxes_;
    // Declared last, so it is destroyed first even without TearDown. Tests that assign a new
    // window have two alive for a moment: the new one is constructed before the old one is
    // deleted.
    std::unique_ptr<MainWindow> window_;
};

// Flattens a menu so that one comparison checks the texts, their order and the grouping.
// Separators become "-", and the "&" that marks each access key stays in the text.
QStringList MenuTexts(const QList<QAction*>& actions) {
    QStringList texts;
    for (const QAction* action : actions) {
        texts.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    return texts;
}

TEST_F(MainWindowTest, ShowsTheTitleTheAccountAndTheTrayTip) {
    // The comparison is exact, and the space at the end belongs to the expected title.
    EXPECT_EQ(window_->windowTitle(), "Kelvarinv2.1.5 beta ");
    EXPECT_EQ(Child<QLabel>(*window_, "qqNumberText").text(), "12345");
    EXPECT_EQ(Child<QLabel>(*window_, "nickText").text(), "阿明");
    // Not started yet: the account reads as signing in, which counts as at work.
    EXPECT_EQ(window_->tray().toolTip(), "Kelvarin(12345)");
    const auto& tabs = Child<QTabWidget>(*window_, "tabSheet");
    // Stops the test here on a wrong count, because widget(1) below would be null if the tab were
    // absent.
    ASSERT_EQ(tabs.count(), 3);
    EXPECT_EQ(tabs.tabText(0), "账号总览");
    EXPECT_EQ(tabs.tabText(1), "阿明 - 正在登录");
    EXPECT_EQ(tabs.tabText(2), "公告");
    EXPECT_EQ(tabs.currentIndex(), 1);
    EXPECT_TRUE(tabs.widget(1)->isAncestorOf(&window_->panel()));
}

TEST_F(MainWindowTest, EveryNamedControlHasAnAccessibleName) {
    // The search goes through all descendants, so a newly named control fails here until it has an
    // accessible name. Unnamed widgets and those with Qt's internal "qt_" prefix are left out.
    for (const QWidget* widget : window_->findChildren<QWidget*>()) {
        if (!widget->objectName().isEmpty() && !widget->objectName().startsWith("qt_")) {
            EXPECT_FALSE(widget->accessibleName().isEmpty()) << widget->objectName().toStdString();
        }
    }
}

TEST_F(MainWindowTest, TheAccountLabelsFollowTheNickThePanelReceives) {
    Friend user;
    user.name = "新名字";
    window_->panel().ShowUserInfo(user);
    // Waits instead of checking at once, so the test holds whether the label changes directly or
    // through the event loop.
    EXPECT_TRUE(WaitUntil([&] { return Child<QLabel>(*window_, "nickText").text() == "新名字"; }));
}

TEST_F(MainWindowTest, TheMenuHasEveryEntry) {
    const QList<QAction*> top = window_->menuBar()->actions();
    EXPECT_EQ(MenuTexts(top), (QStringList{"操作(&O)", "设置(&T)", "功能列表(&L)"}));
    ASSERT_EQ(top.size(), 3);
    EXPECT_EQ(
        MenuTexts(top[0]->menu()->actions()),
        (QStringList{"添加账号(&A)...", "关闭账号(&C)", "-", "收益图表(&E)...", "-", "退出(&X)"}));
    EXPECT_EQ(MenuTexts(top[1]->menu()->actions()),
              (QStringList{"停车位(&P)...", "-", "常规选项(&G)..."}));
    // The third entry has no submenu: it is itself an action, so choosing it on the bar triggers
    // it straight away.
    EXPECT_EQ(top[2]->menu(), nullptr);
}

TEST_F(MainWindowTest, TheMenusEntriesOpenTheirDialogsAndTheHomePage) {
    int general = 0;
    int game = 0;
    MainWindowHooks hooks;
    // The hooks stand in for the real dialogs, which would wait for a user. Counting the calls
    // shows that each entry fired once, not twice.
    hooks.openGeneralSettings = [&](QWidget*) { ++general; };
    hooks.openGameSettings = [&](QWidget*, AccountRecord&, const KnownFriends&) {
        ++game;
        return true;
    };
    // The hooks are passed to the constructor, so the window from SetUp has to be replaced. The
    // off-screen attribute belongs to the window object and must be set again.
    window_ = std::make_unique<MainWindow>(clock_, account_, session_, config_, hooks);
    KeepOffScreen();
    Child<QAction>(*window_, "generalSettingsAction").trigger();
    Child<QAction>(*window_, "gameSettingsAction").trigger();
    EXPECT_EQ(general, 1);
    EXPECT_EQ(game, 1);
}

TEST_F(MainWindowTest, TheFeatureListOpensTheHomePageByMouseAndByKeyOrSaysNoBrowserStarted) {
    struct Case {
        const char* name;
        bool byKey;  // Alt+L, else a click on the menu bar
        bool browser;
    };
    const Case cases[] = {
        {"click, browser", false, true},
        {"Alt+L, browser", true, true},
        {"Alt+L, no browser", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh window for each case keeps focus and menu bar state from carrying over. boxes_
        // is shared by the cases, which is why the count is taken per case below.
        window_ = std::make_unique<MainWindow>(clock_, account_, session_, config_);
        KeepOffScreen();
        window_->show();
        QApplication::setActiveWindow(window_.get());
        // The shortcut and the focus check both depend on an active window, so there is no point
        // in going on without one.
        ASSERT_EQ(QApplication::activeWindow(), window_.get());
        QWidget& start = Child<QWidget>(*window_, "startButton");
        start.setFocus();
        const size_t boxesBefore = boxes_.shown().size();
        // Without a recorder the offscreen desktop has no browser to start.
        auto urls = c.browser ? std::make_unique<UrlRecorder>() : nullptr;
        QMenuBar& bar = *window_->menuBar();
        if (c.byKey) {
            QTest::keyClick(&start, Qt::Key_L, Qt::AltModifier);
        } else {
            QAction& action = Child<QAction>(*window_, "featureListAction");
            // actionGeometry() is in the menu bar's coordinates, which is what a click sent to the
            // bar expects.
            QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.actionGeometry(&action).center());
        }
        if (c.browser) {
            ASSERT_TRUE(WaitUntil([&] { return !urls->opened.empty(); }));
            EXPECT_EQ(urls->opened, QList<QUrl>{MakerHomePage(session_.services())});
            EXPECT_EQ(boxes_.shown().size(), boxesBefore);
        } else {
            // Waits for the count to rise above boxesBefore, so that back() is a box from this
            // case.
            ASSERT_TRUE(WaitUntil([&] { return boxes_.shown().size() > boxesBefore; }));
            EXPECT_EQ(boxes_.shown().back().caption, "功能列表");
            // The message must carry the address itself, not just say that the browser failed to
            // start.
            EXPECT_TRUE(
                boxes_.shown().back().text.contains(MakerHomePage(session_.services()).toString()));
        }
        // Nothing stays open on the menu bar: the keys are back where they were.
        if (c.byKey) {
            EXPECT_TRUE(WaitUntil([&] { return bar.activeAction() == nullptr; }));
        }
        // Checked in all three cases: start had the focus before the entry was used and must have
        // it afterwards.
        EXPECT_EQ(QApplication::focusWidget(), &start);
    }
}

TEST_F(MainWindowTest, TheExitEntryEndsWithoutAsking) {
    window_->show();
    QSignalSpy finished(window_.get(), &MainWindow::finished);
    Child<QAction>(*window_, "exitAction").trigger();
    // Exactly one signal: ending the window must not report itself a second time.
    EXPECT_EQ(finished.count(), 1);
    EXPECT_TRUE(window_->ended());
    EXPECT_TRUE(boxes_.shown().empty());
}

TEST_F(MainWindowTest, TheCloseButtonAsksAndNoKeepsTheWindow) {
    // Set after the window was built, so this relies on the window reading config_ when it closes
    // rather than keeping a copy.
    config_.minToTray = false;
    window_->show();
    // The reply has to be in place before Close(), because the question is asked while the close
    // event is being handled.
    boxes_.Answer(QMessageBox::No);
    Close();
    ASSERT_EQ(boxes_.shown().size(), 1u);
    EXPECT_EQ(boxes_.shown()[0].caption, "退出程序");
    EXPECT_EQ(boxes_.shown()[0].text, "确定要退出辅助器吗？");
    EXPECT_EQ(boxes_.shown()[0].icon, QMessageBox::Question);
    EXPECT_FALSE(window_->ended());
    EXPECT_TRUE(window_->isVisible());

    // Closing again after a No must ask again, and this time the Yes ends the window.
    boxes_.Answer(QMessageBox::Yes);
    Close();
    EXPECT_TRUE(window_->ended());
}

TEST_F(MainWindowTest, WithMinToTrayTheCloseButtonHidesToATrayAndAsksWithoutOne) {
    config_.minToTray = true;
    window_->SetTrayAvailability([] { return true; });
    window_->show();
    Close();
    EXPECT_TRUE(boxes_.shown().empty());
    EXPECT_FALSE(window_->isVisible());
    EXPECT_FALSE(window_->ended());

    window_->show();
    // Swapped on the same window to show that availability is looked up at each close: the same
    // setting that hid the window a moment ago now leads to the question.
    window_->SetTrayAvailability([] { return false; });
    boxes_.Answer(QMessageBox::No);
    Close();
    EXPECT_EQ(boxes_.shown().size(), 1u);
    EXPECT_TRUE(window_->isVisible());
}

TEST_F(MainWindowTest, TheFirstCloseToTheTraySaysTheProgramPlaysOnAndHowToQuit) {
    struct Notification {
        QString title;
        QString message;
    };
    std::vector<Notification> notifications;
    window_->SetNotifier([&](const QString& title, const QString& message) {
        notifications.push_back({title, message});
    });
    config_.minToTray = true;
    window_->SetTrayAvailability([] { return true; });
    // Three rounds but one notification: the first close to the tray explains itself and the next
    // two hide the window silently.
    for (int round = 0; round < 3; ++round) {
        window_->show();
        Close();
        EXPECT_FALSE(window_->isVisible());
    }
    ASSERT_EQ(notifications.size(), 1u);
    EXPECT_EQ(notifications[0].title, "Kelvarin");
    EXPECT_TRUE(notifications[0].message.contains("托盘"))
        << notifications[0].message.toStdString();
    EXPECT_TRUE(notifications[0].message.contains("退出"))
        << notifications[0].message.toStdString();

    // Minimising says nothing: the window went where the user sent it.
    window_->show();
    window_->showMinimized();
    // The hiding may come only after the minimise event has been handled, so the test lets the
    // event loop run until then.
    ASSERT_TRUE(WaitUntil([&] { return !window_->isVisible(); }));
    EXPECT_EQ(notifications.size(), 1u);
}

// The program's icon is set once, for the application, and every window carries it: the main
// window, the tray, and the dialogs opened from them.
TEST_F(MainWindowTest, EveryWindowCarriesTheProgramsIcon) {
    // The icon belongs to the whole application, so the earlier one is kept and put back at the
    // end for the tests that follow in this process.
    const QIcon before = QApplication::windowIcon();
    UseProgramIcon(*qApp);
    const QIcon icon = QApplication::windowIcon();
    ASSERT_FALSE(icon.pixmap(32, 32).isNull());
    EXPECT_EQ(icon.pixmap(32, 32).toImage(), ProgramIcon().pixmap(32, 32).toImage());
    // Rebuilt after the icon was set, so that a tray icon picked up during construction is the new
    // one.
    window_ = std::make_unique<MainWindow>(clock_, account_, session_, config_);
    KeepOffScreen();
    EXPECT_EQ(window_->tray().icon().pixmap(32, 32).toImage(), icon.pixmap(32, 32).toImage());
    CarMarketDialog market(session_, MarketRecords{}, {}, window_.get());
    KnownFriends known;
    // Gives the dialogs a temporary folder, so the test stays away from the user's own files.
    kelvarin::test::ScopedTempHome home;
    GameSettingsDialog settings(account_, home.root(), known, window_.get());
    EarningsDialog earnings(clock_, home.root(), 12345, window_.get());
    for (const QWidget* widget :
         std::initializer_list<const QWidget*>{window_.get(), &market, &settings, &earnings}) {
        // Stricter than comparing pixels: a widget without an icon of its own reports the
        // application's, with the same cache key, while a separately created icon would differ
        // even if it looked alike.
        EXPECT_EQ(widget->windowIcon().cacheKey(), icon.cacheKey())
            << widget->objectName().toStdString();
    }
    QApplication::setWindowIcon(before);
}

TEST_F(MainWindowTest, MinimisingHidesToTheTrayAndALeftClickRestores) {
    window_->SetTrayAvailability([] { return true; });
    window_->show();
    window_->showMinimized();
    ASSERT_TRUE(WaitUntil([&] { return !window_->isVisible(); }));

    // Emits the tray's signal in place of a real click. Context is the right click for the menu
    // and must leave the window hidden; Trigger is the left click that restores it.
    Q_EMIT window_->tray().activated(QSystemTrayIcon::Context);
    QCoreApplication::processEvents();
    EXPECT_FALSE(window_->isVisible());
    Q_EMIT window_->tray().activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(window_->isVisible());
    EXPECT_FALSE(window_->isMinimized());
}

TEST_F(MainWindowTest, WithoutATrayMinimisingOnlyMinimises) {
    window_->SetTrayAvailability([] { return false; });
    window_->show();
    window_->showMinimized();
    // Gives a delayed hide the chance to happen; without this pass the check below could succeed
    // too early.
    QCoreApplication::processEvents();
    EXPECT_TRUE(window_->isVisible());
}

TEST(OpenPage, OpensOnlyWebAddressesLongerThanOneCharacter) {
    UrlRecorder urls;
    const struct {
        const char* address;
        bool opened;
    } cases[] = {
        {"", false},
        {"x", false},
        {"http://www.kelvarin.net/welcome.html", true},
        {"https://www.kelvarin.net/", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"/trell2/relative.html", false},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(OpenPage(entry.address), entry.opened) << entry.address;
    }
    // Two of the seven addresses qualify. This also catches a rejected address that was opened
    // although OpenPage returned false.
    ASSERT_EQ(urls.opened.size(), 2);
    EXPECT_EQ(urls.opened[0].toString(), "http://www.kelvarin.net/welcome.html");
}

// The program after a login: the login page opens, the window shows the panel filled by the
// engine, the exit entry ends it, the exit page opens and the engine has stopped.
TEST_F(PanelSandboxTest, RunMainWindowPlaysUntilTheExitEntryAndOpensTheLoginAndExitPages) {
#if defined(__SANITIZE_THREAD__)
    // A big window painted over and over has Qt fill it in slices on its own pool of threads,
    // inside libraries built without the checker's instrumentation: it reports Qt against
    // itself. The panel's threads are checked by the panel's own tests.
    GTEST_SKIP() << "Qt's own pooled drawing is not instrumented";
#endif
    UpdateInfo info;
    info.login_url = "http://127.0.0.1/login.html";
    info.exit_url = "http://127.0.0.1/exit.html";
    // The update info is global, so it is set before the run that reads it and cleared after it.
    SetCurrentUpdateInfo(info);
    // Everything is reset and only the number set, so the nick starts empty. A nick found after
    // the run must therefore have come from the run itself.
    account_.Update([](AccountSettings& account) {
        account = AccountSettings{};
        account.uin = 10001;
    });
    UrlRecorder urls;
    bool sawPanel = false;
    QTimer watch;
    watch.setInterval(20);
    // RunMainWindow blocks until the window ends, so the test acts from a timer inside its event
    // loop. The window is created in that call, hence the search through the top-level widgets.
    // Both lists must have rows before the exit entry is triggered.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* window = qobject_cast<MainWindow*>(widget);
            if (window != nullptr && window->panel().carModel().rowCount() > 0 &&
                window->panel().friendModel().rowCount() > 0) {
                sawPanel = Child<QLabel>(*window, "qqNumberText").text() == "10001";
                Child<QAction>(*window, "exitAction").trigger();
            }
        }
    });
    watch.start();
    EXPECT_EQ(RunMainWindow(clock_, account_, session_, config_), 0);
    watch.stop();
    SetCurrentUpdateInfo(UpdateInfo{});

    EXPECT_TRUE(sawPanel);
    // The order counts as well as the number: the login page comes first and the exit page second.
    ASSERT_EQ(urls.opened.size(), 2);
    EXPECT_EQ(urls.opened[0].path(), "/login.html");
    EXPECT_EQ(urls.opened[1].path(), "/exit.html");
    EXPECT_FALSE(account_.Snapshot().nick.empty());
    account_.Update([](AccountSettings& account) { account = AccountSettings{}; });
}

// The whole program after start-up: the remembered account signs in from the login dialog,
// the main window plays it, the exit entry ends the program, and the account is free again
// and the one to bring back at the next start.
TEST_F(PanelSandboxTest, TheProgramSignsInPlaysAndEndsFromItsWindows) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "Qt's own pooled drawing is not instrumented";
#endif
    kelvarin::test::ScopedTempHome home;
    const std::filesystem::path& folder = home.root();
    {
        // The block writes all that RunProgram will find in the folder, then drops these objects,
        // so the program has to load the account, the default number and the services address from
        // disk.
        AccountRecord saved;
        saved.Update([](AccountSettings& account) {
            account.uin = 10001;
            // The record stores the digest, so the remembered account can sign in without anything
            // being typed.
            account.hashs = HashPassword("kelvarin-demo");
        });
        ASSERT_TRUE(SaveAccount(saved, folder));
        AppConfig config;
        config.defaultUin = 10001;
        ASSERT_TRUE(SaveAppConfig(folder, config));
        WriteServicesFile(folder, "127.0.0.1:" + std::to_string(sandbox_->port()));
    }
    MessageBoxRecorder boxes;
    UrlRecorder urls;
    bool clickedLogin = false;
    bool sawPanel = false;
    bool accountBusyWhilePlaying = false;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            // The timer ticks every 20 ms and the dialog can stay open during the login, so the
            // flag limits the test to one click. A button that is still disabled is simply tried
            // again on the next tick.
            if (auto* login = qobject_cast<LoginDialog*>(widget); login && !clickedLogin) {
                auto& button = Child<QPushButton>(*login, "loginButton");
                if (button.isEnabled()) {
                    clickedLogin = true;
                    button.click();
                }
            }
            auto* window = qobject_cast<MainWindow*>(widget);
            if (window != nullptr && window->panel().carModel().rowCount() > 0) {
                sawPanel = true;
                // Tries the same account's lock while the window is open, and must do so before
                // the exit entry is triggered, since the program gives the account up when it
                // ends.
                accountBusyWhilePlaying = AccountLock(folder, 10001).busy();
                Child<QAction>(*window, "exitAction").trigger();
            }
        }
    });
    watch.start();
    EXPECT_EQ(RunProgram(folder, clock_), 0);
    watch.stop();

    EXPECT_TRUE(clickedLogin);
    EXPECT_TRUE(sawPanel);
    EXPECT_TRUE(accountBusyWhilePlaying);
    // A new lock can be taken now, the counterpart of the busy reading made during play.
    EXPECT_TRUE(AccountLock(folder, 10001).held());
    EXPECT_EQ(ReadAccountsToBringBack(folder).uins, std::vector<std::uint32_t>{10001});
    // The run from login to exit must not have raised a single message box, not even one that the
    // recorder answered.
    EXPECT_TRUE(boxes.shown().empty());
    account_.Update([](AccountSettings& account) { account = AccountSettings{}; });
    config_ = AppConfig{};
}

}  // namespace
}  // namespace kelvarin::gui::test
