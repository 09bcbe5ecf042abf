/*
 * Pictures are taken of live windows whose engine plays against an in-process sandbox, with one
 * virtual clock shared by the sandbox's world and the engine. ShootMainWindow signs in, lets three
 * virtual hours pass, holds the clock for the pictures of the first window, then opens a second
 * window on the same account and clock for another day of play. Between the steps WaitFor keeps
 * the event loop served, and SavePng takes each picture. A failed start or sign-in returns at
 * once; later failures are gathered in one flag, so the remaining pictures are still tried.
 */
#include "panel_shots.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTreeWidget>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>

#include "engine/known_friends.h"
#include "game/game_install.h"
#include "gui/common/web_view.h"
#include "gui/screens/car_market_dialog.h"
#include "gui/screens/earnings_dialog.h"
#include "gui/screens/game_settings_dialog.h"
#include "gui/screens/market_terms.h"
#include "gui/screens/panel_table_model.h"
#include "gui/shell/main_window.h"
#include "login/sign_in.h"
#include "maker/maker_site.h"
#include "sandbox.h"
#include "scoped_temp_home.h"
#include "script_clock.h"
#include "transport/services.h"
#include "world_on_engine_clock.h"

namespace kelvarin::gui::test {

// The condition is asked before the deadline, so one that already holds gives true even with no
// time left. It runs on the calling thread between rounds of events, so it may read widgets.
bool WaitFor(const std::function<bool()>& done, int milliseconds) {
    QDeadlineTimer deadline(milliseconds);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

bool SavePng(QWidget& widget, const std::filesystem::path& file) {
    // Pending layout and show events are handled first, or the picture could have the widget's old
    // state. grab() renders the widget itself, so windows lying over it do not appear.
    QCoreApplication::processEvents();
    const bool saved = widget.grab().save(QString::fromStdString(file.string()), "PNG");
    std::printf("%s %s\n", saved ? "wrote" : "could not write", file.c_str());
    return saved;
}

bool ShootMainWindow(const std::filesystem::path& out) {
    kelvarin::test::ScopedTempHome home;
    kelvarin::test::ScriptClock clock;
    sandbox::SandboxOptions options;
    options.port = 0;
    options.quiet = true;
    sandbox::Sandbox sandbox(options);
    sandbox::InstallGame(sandbox, std::make_shared<kelvarin::test::WorldOnEngineClock>(clock));
    sandbox.AddService(std::make_unique<sandbox::MakerSite>());
    if (!sandbox.Start()) {
        std::fprintf(stderr, "the sandbox cannot start\n");
        return false;
    }
    PlatformSession session(Services::AllAt("127.0.0.1:" + std::to_string(sandbox.port())));
    AppConfig config;
    session.cookies().Clear();
    PlatformLogin login(session);
    // The callback supplies no answer, so the sign-in has to succeed with the account and password
    // alone.
    if (SignInOnce(login, "10001", "kelvarin-demo", [](const std::string&) {
            return std::nullopt;
        }).result != SignInResult::kSignedIn) {
        std::fprintf(stderr, "the demo account did not sign in\n");
        return false;
    }

    AccountRecord account(home.root());
    account.Update([](AccountSettings& settings) { settings.uin = 10001; });
    // A morning of play: cars moved, the log well filled.
    std::atomic<bool> played = false;
    // Set before any panel starts: 3 * 3600 is 10,800 virtual seconds, not real ones. The flag is
    // atomic so that the callback may run on another thread than the one polling it.
    clock.After(3 * 3600, [&] { played = true; });
    bool ok = true;
    // The car market as the panel's link opens it, on the engine's records of the morning.
    bool marketShot = false;
    MainWindowHooks hooks;
    // The dialog lives only inside this hook: it is shown without its own event loop, grabbed and
    // destroyed on return, so nobody has to close it.
    hooks.marketOpener = [&](QWidget* parent, MarketRecords records, MarketHandBack) {
        int testModel = -1;
        // Stops at the first match and must run before the records are moved into the dialog. The
        // index serves as the row in marketList, which therefore has to list the types in the same
        // order: a match at index 2 selects row 2.
        for (size_t i = 0; i < records.carTypes.size() && testModel < 0; ++i) {
            testModel = records.carTypes[i].type == kTestDriveType ? static_cast<int>(i) : -1;
        }
        CarMarketDialog market(session, std::move(records), {}, parent);
        market.resize(560, 640);
        market.show();
        market.findChild<QTableWidget*>(QStringLiteral("myCarList"))->selectRow(0);
        market.findChild<QTableWidget*>(QStringLiteral("marketList"))->selectRow(testModel);
        marketShot = SavePng(market, out / "market.png");
        return false;
    };
    {
        MainWindow window(clock, account, session, config, hooks);
        window.resize(1000, 720);
        window.show();
        WebView& notice = *window.findChild<WebView*>(QStringLiteral("noticeView"));
        bool noticeShown = false;
        // Connected before the panel starts, so a load that ends during the hours of play is not
        // missed.
        QObject::connect(&notice, &WebView::loadFinished, [&](bool) { noticeShown = true; });
        window.panel().Start();
        // WaitFor stands left of && so that it runs even after an earlier step has failed; the
        // other way round, a false flag would skip the step.
        ok = WaitFor([&] { return played.load(); }, 120000) && ok;
        Q_EMIT window.findChild<QLabel*>(QStringLiteral("marketLink"))
            ->linkActivated(QStringLiteral("#"));
        // The flag holds the result of the save, so a picture that could not be written ends here
        // as a timeout.
        ok = WaitFor([&] { return marketShot; }, 30000) && ok;
        // Time stands still for the pictures, the engine playing: its tab says so.
        clock.Hold();
        ok = WaitFor([&] { return noticeShown; }, 30000) && ok;
        window.RefreshSummaries();
        // The friend list is shown from its top, with a row chosen as a user would.
        window.findChild<QTableView*>(QStringLiteral("friendList"))->selectRow(0);
        ok = SavePng(window, out / "main-window.png") && ok;

        QMenu* trayMenu = window.tray().contextMenu();
        // popup() returns at once, where exec() would block until the menu closed and leave no
        // chance to take the picture.
        trayMenu->popup(QPoint(200, 200));
        ok = WaitFor([&] { return trayMenu->isVisible(); }, 5000) && ok;
        ok = SavePng(*trayMenu, out / "tray-menu.png") && ok;
        trayMenu->hide();

        // The game settings with friends the morning listed, two of them on the parking list
        // and one nobody listed since the start.
        std::string parkingList;
        for (const auto& [uid, known] : window.panel().knownFriends().Snapshot()) {
            // Stops after two friends when the uids are equally long: with five digits the limit
            // is 12, and the list grows from 0 to 6 to 12 characters, where the test fails.
            if (parkingList.size() < 2 * uid.size() + 2) {
                parkingList += uid + ",";
            }
        }
        account.Update([&](AccountSettings& settings) {
            settings.parkingList = parkingList + "12345678,";
            settings.confisMessage = "别停太久哦";
        });
        GameSettingsDialog settings(account, home.root(), window.panel().knownFriends(), &window);
        settings.resize(560, 620);
        settings.show();
        // An empty tree has no first item; the picture is then taken without a selection.
        if (QTreeWidgetItem* first =
                settings.findChild<QTreeWidget*>(QStringLiteral("friendList"))->topLevelItem(0)) {
            first->setSelected(true);
        }
        ok = SavePng(settings, out / "game-settings.png") && ok;
        settings.findChild<QTabWidget*>(QStringLiteral("tabSheet"))->setCurrentIndex(1);
        ok = SavePng(settings, out / "game-settings-options.png") && ok;
        // The second window plays on this same clock, and its wait for a day to pass could not end
        // while time is held.
        clock.Release();
        window.panel().StopEngine();
    }
    {
        // The earnings chart after a day and a night more of play, as the menu opens it.
        MainWindow window(clock, account, session, config);
        window.resize(1000, 720);
        window.show();
        // The clock is not reset between the windows, so the target counts from now: at 12,000
        // seconds elapsed it is 98,400.
        const double dayLater = clock.Elapsed() + 86400;
        window.panel().Start();
        ok = WaitFor([&] { return clock.Elapsed() >= dayLater; }, 300000) && ok;
        window.panel().StopEngine();
        window.findChild<QAction*>(QStringLiteral("earningsAction"))->trigger();
        auto* chart = window.findChild<EarningsDialog*>();
        auto* range = chart->findChild<QComboBox*>(QStringLiteral("earningsRange"));
        // The range is found by its data value, not its position, so reordering the entries does
        // not change the picture.
        range->setCurrentIndex(range->findData(1));
        chart->resize(900, 560);
        ok = WaitFor([&] { return chart->isVisible(); }, 5000) && ok;
        ok = SavePng(*chart, out / "earnings-chart.png") && ok;
        chart->close();
    }
    sandbox.Stop();
    return ok;
}

}  // namespace kelvarin::gui::test
