// Enter and Space on every dialog's buttons, as a person without a mouse presses them.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/clock.h"
#include "engine/known_friends.h"
#include "fake_alert_sound.h"
#include "gui/common/general_settings_dialog.h"
#include "gui/common/key_filter.h"
#include "gui/common/power_off.h"
#include "gui/common/web_view.h"
#include "gui/login/captcha_dialog.h"
#include "gui/login/login_dialog.h"
#include "gui/screens/car_market_dialog.h"
#include "gui/screens/game_settings_dialog.h"
#include "gui/update/update_alert_dialog.h"
#include "gui_test_support.h"
#include "settings/account_record.h"
#include "settings/app_config.h"
#include "update/update_info.h"

namespace kelvarin::gui::test {
namespace {

// Drives six dialogs by key presses alone and checks which push buttons report a click. Dialogs()
// supplies a factory per dialog, Show() opens and activates one, ReachableButtons() names the
// buttons the keyboard can get to, and Press() focuses a widget, sends one key and returns the
// names of the clicked buttons. A KeyFilter sits on the application for the length of each test,
// and sound and powering off are replaced by doubles.
class NoPowerOff final : public PowerOff {
public:
    bool Request() override { return true; }
};

// Holds a factory, not a dialog: the tests open the same case many times over, and every opening
// needs an unused dialog.
struct DialogCase {
    const char* name;
    std::function<std::unique_ptr<QDialog>()> open;
};

class DialogKeysTest : public GuiSandboxTest {
protected:
    void SetUp() override {
        GuiSandboxTest::SetUp();
        WebView::SetDefaultMode(WebView::Mode::kTextBrowser);
        config_ = AppConfig{};
        config_.playSound = true;
        // An application-wide filter sees a key before the focused widget does; without it the
        // presses would meet Qt's own key handling alone.
        qApp->installEventFilter(&keys_);
        account_.Update([](AccountSettings& account) { account.uin = 10001; });
    }

    void TearDown() override {
        // keys_ belongs to this fixture and must not stay registered on the application, which
        // lives on after it.
        qApp->removeEventFilter(&keys_);
        config_ = AppConfig{};
        account_.Update([](AccountSettings& account) { ResetAccount(account); });
        GuiSandboxTest::TearDown();
    }

    // Factories that capture `this` hand the fixture's members to their dialogs, so the cases and
    // the opened dialogs must be gone before the fixture is.
    std::vector<DialogCase> Dialogs() {
        return {
            {"login",
             [this] {
                 auto dialog =
                     std::make_unique<LoginDialog>(folder(), sound_, account_, config_, session_);
                 // An opener that does nothing, so that a press asking for the settings brings up
                 // no second window.
                 dialog->SetSettingsOpener([](QWidget*) {});
                 return std::unique_ptr<QDialog>(std::move(dialog));
             }},
            {"captcha prompt",
             [this] {
                 return std::make_unique<CaptchaDialog>("10002", "", folder(), sound_, powerOff_,
                                                        clock_, config_, session_);
             }},
            {"general settings",
             [this] { return std::make_unique<GeneralSettingsDialog>(folder(), sound_, config_); }},
            {"update alert",
             [] {
                 UpdateInfo info;
                 info.version = 99;
                 return std::make_unique<UpdateAlertDialog>(info, true);
             }},
            {"game settings",
             [this] { return std::make_unique<GameSettingsDialog>(account_, folder(), known_); }},
            {"car market",
             [this] {
                 MarketRecords records;
                 Car model;
                 model.name = "小蓝";
                 model.price = 5000;
                 model.type = 2;
                 model.carId = 6;
                 model.colors = "1,4";
                 records.carTypes = {model};
                 records.myCars = {model};
                 records.userInfo.gold = 100000;
                 auto market = std::make_unique<CarMarketDialog>(session_, std::move(records));
                 // Its buttons wait for a chosen car.
                 Child<QTableWidget>(*market, QStringLiteral("marketList")).selectRow(0);
                 return std::unique_ptr<QDialog>(std::move(market));
             }},
        };
    }

    // Keyboard focus exists only in the active window, so the dialog is activated and waited for
    // before it is handed out. A failure to activate is reported under the case's name and the
    // test goes on.
    std::unique_ptr<QDialog> Show(const DialogCase& c) {
        auto dialog = c.open();
        dialog->show();
        QApplication::setActiveWindow(dialog.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get())) << c.name;
        return dialog;
    }

    // Every push button a person can reach, by object name.
    static std::vector<QString> ReachableButtons(const QDialog& dialog) {
        // Names are returned, not pointers, because the caller destroys this dialog and looks the
        // buttons up again in fresh ones.
        std::vector<QString> names;
        for (const QPushButton* button : dialog.findChildren<QPushButton*>()) {
            if (button->isVisible() && button->isEnabled() &&
                button->focusPolicy() != Qt::NoFocus) {
                names.push_back(button->objectName());
            }
        }
        return names;
    }

    // Presses `key` where the focus is and tells which buttons were clicked.
    static std::vector<QString> Press(QDialog& dialog, QWidget& focus, Qt::Key key) {
        // The spies must be in place before the key goes out. They are keyed by object name, so
        // the result comes back in name order, and of two buttons sharing a name only the later
        // one would be watched.
        std::map<QString, std::unique_ptr<QSignalSpy>> spies;
        for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
            spies[button->objectName()] =
                std::make_unique<QSignalSpy>(button, &QPushButton::clicked);
        }
        focus.setFocus(Qt::TabFocusReason);
        // The key goes to the widget that really took the focus, which may be a focus proxy of the
        // one asked for.
        QTest::keyClick(QApplication::focusWidget(), key);
        std::vector<QString> clicked;
        for (const auto& [name, spy] : spies) {
            if (spy->count() > 0) {
                clicked.push_back(name);
            }
        }
        return clicked;
    }

    KeyFilter keys_;
    FakeAlertSound sound_;
    NoPowerOff powerOff_;
    VirtualClock clock_;
    KnownFriends known_;
};

TEST_F(DialogKeysTest, EnterAndSpacePressTheFocusedButtonInEveryDialog) {
    for (const DialogCase& c : Dialogs()) {
        std::vector<QString> buttons;
        {
            const auto dialog = Show(c);
            buttons = ReachableButtons(*dialog);
        }
        EXPECT_FALSE(buttons.empty()) << c.name;
        for (const QString& name : buttons) {
            for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
                // A click may close the dialog or change its buttons, so each press gets a fresh
                // one: a dialog with two reachable buttons is opened 1 + 2 * 3 = 7 times.
                const auto dialog = Show(c);
                auto& button = Child<QPushButton>(*dialog, name);
                // Comparing the whole list also catches a press that sets off a second button,
                // such as the dialog's default one.
                EXPECT_EQ(Press(*dialog, button, key), std::vector<QString>{name})
                    << c.name << ", " << name.toStdString() << ", key " << key;
            }
        }
    }
}

TEST_F(DialogKeysTest, EnterInAnEditBoxPressesTheDefaultButton) {
    for (const DialogCase& c : Dialogs()) {
        const auto dialog = Show(c);
        QPushButton* defaultButton = nullptr;
        // Looked up before the focus moves, because Qt can pass the default role to a focused
        // auto-default button. If several qualify, the last one found wins.
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            if (button->isDefault() && button->isEnabled()) {
                defaultButton = button;
            }
        }
        QLineEdit* edit = nullptr;
        // Takes the first line edit a person could type into. The search covers nested widgets, so
        // the edit inside a spin box would count too.
        for (QLineEdit* candidate : dialog->findChildren<QLineEdit*>()) {
            if (edit == nullptr && candidate->isVisible() && candidate->isEnabled() &&
                !candidate->isReadOnly()) {
                edit = candidate;
            }
        }
        if (defaultButton == nullptr || edit == nullptr) {
            continue;  // the login dialog's own Enter has its tests there
        }
        EXPECT_EQ(Press(*dialog, *edit, Qt::Key_Return),
                  std::vector<QString>{defaultButton->objectName()})
            << c.name;
    }
}

}  // namespace
}  // namespace kelvarin::gui::test
