#include "gui/shell/start_up.h"

#include <QApplication>
#include <QDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "gui/common/alert_sound.h"
#include "gui/common/general_settings_dialog.h"
#include "gui/common/message_box.h"
#include "gui/common/power_off.h"
#include "gui/login/captcha_dialog.h"
#include "gui/login/login_dialog.h"
#include "gui/screens/car_market_dialog.h"
#include "gui/screens/game_settings_dialog.h"
#include "gui/shell/main_window.h"
#include "gui/shell/open_page.h"
#include "gui/shell/run_main_window.h"
#include "gui/update/program_restart.h"
#include "gui/update/update_check_thread.h"
#include "settings/account_list.h"
#include "settings/account_lock.h"
#include "settings/app_config.h"
#include "update/update_api.h"

namespace kelvarin::gui {
namespace {

// Ends whichever of the program's two windows is up: the login dialog without a login, or
// the main window as its exit entry does.
void EndProgram(const QPointer<QDialog>& login) {
    if (login) {
        login->reject();
        return;
    }
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<MainWindow*>(widget)) {
            window->End();
        }
    }
}

}  // namespace

int RunProgram(const std::filesystem::path& folder, Clock& clock) {
    // Read at the start, before any save of the options stores the list's sound part, so that
    // a damaged list is told once.
    const AccountsToBringBack broughtBack = ReadAccountsToBringBack(folder);
    if (!broughtBack.problem.empty()) {
        std::fprintf(stderr, "kelvarin: %s\n", broughtBack.problem.c_str());
    }

    AppConfig config;
    AccountRecord account(folder);
    PlatformSession session(ServicesOfSettingsFolder(folder));
    EffectAlertSound sound;
    SystemPowerOff powerOff;
    std::optional<AccountLock> accountLock;  // held while this program plays the account
    QPointer<QDialog> loginDialog;

    // Made before the login dialog and ended after the main window: the check may still wait
    // for the maker's site when the user has signed in.
    std::optional<UpdateCheckThread> updateCheck;
    bool signedIn = false;
    {
        LoginDialog login(folder, sound, account, config, session);
        loginDialog = &login;
        UpdateCheckHooks hooks;
        auto versionCheck = std::make_shared<UpdateApi>(session);
        hooks.check = [versionCheck] { return CheckForUpdate(*versionCheck); };
        hooks.abandon = [versionCheck] { versionCheck->request.Abandon(); };
        hooks.openPage = [](const std::string& page) { OpenPage(page); };
        hooks.downloadPage = MakerDownloadPage(session.services());
        hooks.endProgram = [&loginDialog] { EndProgram(loginDialog); };
        hooks.restartProgram = [restart = CurrentRestartCommand(folder)] {
            if (!StartProgramAgain(restart)) {
                ShowMessage(nullptr, QMessageBox::Warning, QStringLiteral("更新成功"),
                            QStringLiteral("无法重新启动程序，请手动启动。"));
            }
        };
        updateCheck.emplace(std::move(hooks), &login);
        signedIn = login.exec() == QDialog::Accepted;
        if (!signedIn && !updateCheck->QuitRequested()) {
            // The user left: the program ends now, with nothing opened after it.
            updateCheck->Abandon();
        }
        accountLock = login.TakeAccountLock();
    }
    if (!signedIn || updateCheck->QuitRequested()) {
        return 0;
    }
    // This program plays one account: it is the one to bring back, beside those that other
    // programs on the same settings folder play.
    RecordOnlyAccountPlaying(folder, account.Snapshot().uin);

    MainWindowHooks hooks;
    hooks.openGeneralSettings = [&](QWidget* parent) {
        GeneralSettingsDialog dialog(folder, sound, config, parent);
        dialog.exec();
    };
    hooks.openGameSettings = [&](QWidget* parent) {
        // The friends listed are the window's account's, kept by its panel.
        KnownFriends none;
        auto* window = qobject_cast<MainWindow*>(parent);
        GameSettingsDialog dialog(
            account, folder, window != nullptr ? window->panel().knownFriends() : none, parent);
        return dialog.exec() == QDialog::Accepted && dialog.changed();
    };
    hooks.marketOpener = [&](QWidget* parent, MarketRecords records, MarketHandBack handBack) {
        CarMarketDialog market(session, std::move(records), std::move(handBack), parent);
        market.exec();
        return market.changed();
    };
    hooks.captchaPrompt = [&](QWidget* parent, const QString& uin,
                              const QString& hint) -> std::optional<QString> {
        // The prompt's countdowns are a person's: real seconds whatever the game's clock does.
        RealClock personClock;
        CaptchaDialog prompt(uin.toStdString(), hint.toStdString(), folder, sound, powerOff,
                             personClock, config, session, parent);
        if (prompt.exec() == QDialog::Accepted) {
            return QString::fromStdString(prompt.answer());
        }
        // Nobody answered, or the user chose to leave: the program ends.
        EndProgram(loginDialog);
        return std::nullopt;
    };
    hooks.loginPrompt = [&](QWidget* parent, const QString& uin) -> std::optional<QString> {
        QInputDialog prompt(parent);
        prompt.setObjectName(QStringLiteral("reloginPrompt"));
        prompt.setAccessibleName(QStringLiteral("重新登录"));
        prompt.setWindowTitle(QStringLiteral("重新登录"));
        prompt.setLabelText(QStringLiteral("QQ %1 的登录已过期, 请输入密码:").arg(uin));
        prompt.setTextEchoMode(QLineEdit::Password);
        if (config.playSound) {
            sound.Play(AlertSoundFile(folder, config.soundPath));
        }
        if (prompt.exec() != QDialog::Accepted) {
            return std::nullopt;
        }
        return prompt.textValue();
    };
    return RunMainWindow(clock, account, session, config, std::move(hooks));
}

}  // namespace kelvarin::gui
