// Every window by the keyboard alone: Tab reaches each control once and comes back round,
// Shift+Tab goes the same way back, no list or table keeps Tab for itself, and the control
// with the focus is marked as such in the styles a desktop may give the program.

#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>
#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/known_friends.h"
#include "fake_alert_sound.h"
#include "gui/common/general_settings_dialog.h"
#include "gui/common/key_filter.h"
#include "gui/common/power_off.h"
#include "gui/common/web_view.h"
#include "gui/common/window_focus.h"
#include "gui/login/captcha_dialog.h"
#include "gui/login/login_dialog.h"
#include "gui/screens/accounts_overview.h"
#include "gui/screens/accounts_table_model.h"
#include "gui/screens/car_market_dialog.h"
#include "gui/screens/earnings_dialog.h"
#include "gui/screens/game_settings_dialog.h"
#include "gui/shell/main_window.h"
#include "gui/update/update_alert_dialog.h"
#include "gui_test_support.h"
#include "script_clock.h"
#include "settings/account_record.h"
#include "settings/app_config.h"
#include "update/update_info.h"

namespace kelvarin::gui::test {
namespace {

class NoPowerOff final : public PowerOff {
public:
    bool Request() override { return true; }
};

struct WindowCase {
    const char* name;
    // Builds the window; `ready` is then called once it is shown.
    std::function<std::unique_ptr<QWidget>()> open;
    std::function<void(QWidget&)> ready = [](QWidget&) {};
};

// The control a focus lands on, as a person sees it: an edit line inside a drop-down list
// or a spin box is that list or box, and a choice of radio buttons is one stop (the arrows
// move within it), named here by its first button.
QWidget* Control(QWidget* focus) {
    if (const auto* radio = qobject_cast<QRadioButton*>(focus)) {
        if (const QButtonGroup* group = radio->group(); group != nullptr && group->exclusive()) {
            return group->buttons().first();
        }
    }
    for (QWidget* w = focus; w != nullptr && !w->isWindow(); w = w->parentWidget()) {
        if (qobject_cast<QComboBox*>(w) != nullptr || qobject_cast<QAbstractSpinBox*>(w)) {
            return w;
        }
    }
    return focus;
}

std::string Name(const QWidget* widget) {
    if (widget == nullptr) {
        return "(nothing)";
    }
    return std::string(widget->metaObject()->className()) + " " +
           widget->objectName().toStdString();
}

// Every control of the window that a person could reach: shown, enabled, taking the focus
// by Tab, and not handing it to another.
std::set<QWidget*> Reachable(QWidget& window) {
    std::set<QWidget*> controls;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) != 0 &&
            w->focusProxy() == nullptr && Control(w) == w) {
            controls.insert(w);
        }
    }
    return controls;
}

// The control and a few pixels round it, as the window shows them.
QImage Around(QWidget& window, const QWidget& control) {
    const QRect box(control.mapTo(&window, QPoint(0, 0)), control.size());
    return window.grab(box.adjusted(-4, -4, 4, 4)).toImage();
}

// Presses `key` until the focus is on another control; a text page may walk its own links
// first. The control reached, or nothing when the focus stayed put.
QWidget* Step(Qt::Key key) {
    QWidget* from = Control(QApplication::focusWidget());
    for (int press = 0; press < 20; ++press) {
        QTest::keyClick(QApplication::focusWidget(), key,
                        key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        QWidget* now = Control(QApplication::focusWidget());
        if (now != from) {
            return now;
        }
        if (qobject_cast<QTextEdit*>(now) == nullptr) {
            break;  // anything else must let the key go at once
        }
    }
    return nullptr;
}

class TabChainTest : public GuiSandboxTest {
protected:
    void SetUp() override {
        GuiSandboxTest::SetUp();
        WebView::SetDefaultMode(WebView::Mode::kTextBrowser);
        qApp->installEventFilter(&keys_);
        qApp->installEventFilter(&windows_);
        account_.Update([](AccountSettings& account) {
            account.uin = 10001;
            account.parkingList = "201,";
        });
        known_.Enter("201", "阿明");
        known_.Enter("202", "阿亮");
    }

    void TearDown() override {
        qApp->removeEventFilter(&windows_);
        qApp->removeEventFilter(&keys_);
        account_.Update([](AccountSettings& account) { ResetAccount(account); });
        GuiSandboxTest::TearDown();
    }

    // Types the account into the login dialog and waits for its check (and captcha image).
    static void CheckAccount(QWidget& login, const QString& account, bool captcha) {
        auto& box = Child<QComboBox>(login, QStringLiteral("accountBox"));
        box.setFocus();
        QTest::keyClicks(&box, account);
        Child<QLineEdit>(login, QStringLiteral("passwordEdit")).setFocus();
        ASSERT_TRUE(WaitUntil(
            [&] { return Child<QPushButton>(login, QStringLiteral("loginButton")).isEnabled(); }));
        if (captcha) {
            auto& image = Child<QLabel>(login, QStringLiteral("imageBox"));
            ASSERT_TRUE(WaitUntil([&] { return !image.pixmap().isNull(); }));
        }
    }

    static void FillPanel(GamePanel& panel) {
        FriendList friends;
        for (const char* uid : {"201", "202", "203"}) {
            auto entry = std::make_unique<Friend>();
            entry->uid = uid;
            entry->name = std::string("好友") + uid;
            friends.push_back(std::move(entry));
        }
        panel.ShowFriends(friends);
        CarList cars;
        for (std::int32_t id : {1, 2}) {
            auto car = std::make_unique<Car>();
            car->carId = id;
            car->name = "小蓝";
            cars.push_back(std::move(car));
        }
        panel.ShowCarList(cars, 0);
        Park park;
        park.places[1].carOwnerUid = "202";
        park.places[1].carOwnerName = "阿亮";
        panel.ShowPark(park, true);
        panel.AddLog("一行日志");
        panel.AddLog("又一行日志");
    }

    std::vector<WindowCase> Windows() {
        MarketRecords records;
        Car model;
        model.name = "小蓝";
        model.price = 5000;
        model.type = 2;
        model.carId = 6;
        model.colors = "1,4";
        records.carTypes = {model, model};
        records.myCars = {model, model};
        records.userInfo.gold = 100000;
        return {
            {"login, no captcha",
             [this] {
                 auto login =
                     std::make_unique<LoginDialog>(folder(), sound_, account_, config_, session_);
                 login->SetSettingsOpener([](QWidget*) {});
                 return std::unique_ptr<QWidget>(std::move(login));
             },
             [](QWidget& login) { CheckAccount(login, QStringLiteral("10001"), false); }},
            {"login, captcha",
             [this] {
                 auto login =
                     std::make_unique<LoginDialog>(folder(), sound_, account_, config_, session_);
                 login->SetSettingsOpener([](QWidget*) {});
                 return std::unique_ptr<QWidget>(std::move(login));
             },
             [](QWidget& login) { CheckAccount(login, QStringLiteral("10002"), true); }},
            {"captcha prompt",
             [this] {
                 return std::make_unique<CaptchaDialog>("10002", "", folder(), sound_, powerOff_,
                                                        virtualClock_, config_, session_);
             }},
            {"general settings",
             [this] { return std::make_unique<GeneralSettingsDialog>(folder(), sound_, config_); }},
            {"game settings, filters",
             [this] { return std::make_unique<GameSettingsDialog>(account_, folder(), known_); }},
            {"game settings, options",
             [this] { return std::make_unique<GameSettingsDialog>(account_, folder(), known_); },
             [](QWidget& dialog) {
                 Child<QTabWidget>(dialog, QStringLiteral("tabSheet")).setCurrentIndex(1);
             }},
            {"car market",
             [this, records] {
                 auto market = std::make_unique<CarMarketDialog>(session_, records);
                 // Its buttons wait for a chosen car.
                 Child<QTableWidget>(*market, QStringLiteral("marketList")).selectRow(0);
                 return std::unique_ptr<QWidget>(std::move(market));
             }},
            {"earnings chart",
             [this] { return std::make_unique<EarningsDialog>(clock_, folder(), 10001); }},
            {"main window",
             [this] {
                 auto window = std::make_unique<MainWindow>(clock_, account_, session_, config_);
                 // Never painted whole: a big painted window has Qt fill it on a pool of
                 // threads, which the thread checker cannot follow.
                 window->setAttribute(Qt::WA_DontShowOnScreen);
                 FillPanel(window->panel());
                 return std::unique_ptr<QWidget>(std::move(window));
             }},
            {"accounts overview",
             [this] {
                 auto overview = std::make_unique<AccountsOverview>(virtualClock_);
                 for (std::uint32_t uin : {20001u, 20002u, 20003u}) {
                     AccountSummary account;
                     account.uin = uin;
                     overview->Put(account);
                 }
                 // Its buttons wait for a checked account.
                 overview->model().SetChecked(1, true);
                 return std::unique_ptr<QWidget>(std::move(overview));
             }},
            {"update alert",
             [] {
                 UpdateInfo info;
                 info.version = 99;
                 return std::make_unique<UpdateAlertDialog>(info, true);
             }},
        };
    }

    std::unique_ptr<QWidget> Show(const WindowCase& c) {
        auto window = c.open();
        window->show();
        QApplication::setActiveWindow(window.get());
        if (window->testAttribute(Qt::WA_DontShowOnScreen)) {
            EXPECT_EQ(QApplication::activeWindow(), window.get()) << c.name;
        } else {
            EXPECT_TRUE(QTest::qWaitForWindowActive(window.get())) << c.name;
        }
        c.ready(*window);
        return window;
    }

    KeyFilter keys_;
    WindowFocus windows_;
    FakeAlertSound sound_;
    NoPowerOff powerOff_;
    VirtualClock virtualClock_;
    kelvarin::test::ScriptClock clock_;
    KnownFriends known_;
};

TEST_F(TabChainTest, TabVisitsEveryControlOnceAndComesBackAndShiftTabGoesTheSameWayBack) {
    for (const WindowCase& c : Windows()) {
        SCOPED_TRACE(c.name);
        const auto window = Show(c);
        const std::set<QWidget*> reachable = Reachable(*window);
        ASSERT_GE(reachable.size(), 2u);
        QWidget* first = *reachable.begin();
        first->setFocus(Qt::TabFocusReason);

        std::vector<QWidget*> forward{first};
        std::set<QWidget*> seen{first};
        while (true) {
            QWidget* next = Step(Qt::Key_Tab);
            ASSERT_NE(next, nullptr) << "Tab does not leave " << Name(forward.back());
            if (next == first) {
                break;
            }
            ASSERT_TRUE(seen.insert(next).second)
                << "Tab comes back to " << Name(next) << " before " << Name(first);
            forward.push_back(next);
        }
        for (QWidget* control : reachable) {
            EXPECT_EQ(seen.count(control), 1u) << "Tab never reaches " << Name(control);
        }
        for (QWidget* control : seen) {
            EXPECT_EQ(reachable.count(control), 1u) << "Tab lands on " << Name(control);
        }

        std::vector<QWidget*> backward{first};
        for (size_t i = 1; i < forward.size(); ++i) {
            QWidget* previous = Step(Qt::Key_Backtab);
            ASSERT_NE(previous, nullptr) << "Shift+Tab does not leave " << Name(backward.back());
            backward.push_back(previous);
        }
        std::reverse(backward.begin() + 1, backward.end());
        EXPECT_EQ(backward, forward);
    }
}

// A click gives the focus as well as Tab does; the mark must show either way, in Qt's own
// styles, not only once Tab has been pressed in the window.
TEST_F(TabChainTest, TheFocusedControlIsMarkedWhateverTheStyle) {
    QStyle* const before = QApplication::style();
    const QString styleBefore = before->name();
    for (const QString& styleName : {QStringLiteral("Fusion"), QStringLiteral("Windows")}) {
        QApplication::setStyle(QStyleFactory::create(styleName));
        for (const WindowCase& c : Windows()) {
            SCOPED_TRACE(c.name + (" in " + styleName.toStdString()));
            const auto window = Show(c);
            window->setAttribute(Qt::WA_KeyboardFocusChange, false);
            const std::set<QWidget*> reachable = Reachable(*window);
            QWidget* elsewhere = *reachable.rbegin();
            for (QWidget* control : reachable) {
                if (control == elsewhere) {
                    continue;
                }
                control->setFocus(Qt::MouseFocusReason);
                QCoreApplication::processEvents();
                const QImage focused = Around(*window, *control);
                elsewhere->setFocus(Qt::MouseFocusReason);
                QCoreApplication::processEvents();
                const QImage unfocused = Around(*window, *control);
                EXPECT_NE(focused, unfocused) << "no focus mark on " << Name(control);
            }
        }
    }
    QApplication::setStyle(QStyleFactory::create(styleBefore));
}

// Without a window manager nobody gives the keyboard back when a dialog or a message closes:
// the window below takes it, so that its Enter and focus marks work on.
TEST_F(TabChainTest, TheWindowBelowAClosedDialogTakesTheKeyboardBack) {
    GeneralSettingsDialog settings(folder(), sound_, config_);
    settings.show();
    QApplication::setActiveWindow(&settings);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&settings));

    QMessageBox box(QMessageBox::Warning, QStringLiteral("登录失败"), QStringLiteral("有误"),
                    QMessageBox::Ok, &settings);
    box.setModal(true);
    box.show();
    QApplication::setActiveWindow(&box);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
    box.accept();
    EXPECT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == &settings; }, 2000));
}

}  // namespace
}  // namespace kelvarin::gui::test
