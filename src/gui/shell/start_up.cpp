#include "gui/shell/start_up.h"

#include <QApplication>
#include <QDialog>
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
#include "gui/login/login_dialog.h"
#include "gui/screens/car_market_dialog.h"
#include "gui/screens/game_settings_dialog.h"
#include "gui/shell/main_window.h"
#include "gui/shell/open_page.h"
#include "gui/shell/question_prompts.h"
#include "gui/shell/run_main_window.h"
#include "gui/update/program_restart.h"
#include "gui/update/update_check_thread.h"
#include "settings/account_list.h"
#include "settings/account_lock.h"
#include "settings/app_config.h"
#include "update/update_api.h"

namespace kelvarin::gui {

namespace {

// The accounts of the list that come back on their remembered hash, and those a person must
// sign in, in the order they started playing.
struct AccountsAtStart {
    std::vector<AccountParts> remembered;
    std::vector<std::uint32_t> byPerson;
};

AccountParts NewAccountParts(const std::filesystem::path& folder) {
    AccountParts parts;
    parts.record = std::make_unique<AccountRecord>(folder);
    parts.session = std::make_unique<PlatformSession>(ServicesOfSettingsFolder(folder));
    return parts;
}

AccountsAtStart SortAccounts(const std::filesystem::path& folder, const AccountsToBringBack& back) {
    AccountsAtStart sorted;
    if (!back.listed) {
        // Nothing was recorded as playing: the login dialog, as the program always started.
        sorted.byPerson = back.uins;
        return sorted;
    }
    for (const std::uint32_t uin : back.uins) {
        AccountParts parts = NewAccountParts(folder);
        parts.record->Update([uin](AccountSettings& account) { account.uin = uin; });
        const bool loaded = LoadAccount(*parts.record, folder);
        const AccountSettings account = parts.record->Snapshot();
        if (loaded && account.saveHash && !account.hashs.empty()) {
            sorted.remembered.push_back(std::move(parts));
        } else {
            sorted.byPerson.push_back(uin);
        }
    }
    return sorted;
}

}  // namespace

int RunProgram(const std::filesystem::path& folder, Clock& clock) {
    // Read at the start, before any save of the options stores the list's sound part, so that
    // a damaged list is told once.
    const AccountsToBringBack broughtBack = ReadAccountsToBringBack(folder);
    if (!broughtBack.problem.empty()) {
        std::fprintf(stderr, "kelvarin: %s\n", broughtBack.problem.c_str());
    }
    AccountsAtStart atStart = SortAccounts(folder, broughtBack);

    AppConfig config;
    EffectAlertSound sound;
    SystemPowerOff powerOff;
    QPointer<QDialog> loginDialog;
    QPointer<MainWindow> mainWindow;
    const auto endProgram = [&loginDialog, &mainWindow] {
        if (loginDialog) {
            loginDialog->reject();
        } else if (mainWindow) {
            mainWindow->End();
        }
    };

    // Made before the first window and ended after the main window: the check may still wait
    // for the maker's site when the accounts play. Once per program, however many accounts.
    std::optional<UpdateCheckThread> updateCheck;
    const auto startUpdateCheck = [&](PlatformSession& session, QDialog* login) {
        UpdateCheckHooks hooks;
        auto versionCheck = std::make_shared<UpdateApi>(session);
        hooks.check = [versionCheck] { return CheckForUpdate(*versionCheck); };
        hooks.abandon = [versionCheck] { versionCheck->request.Abandon(); };
        hooks.openPage = [](const std::string& page) { OpenPage(page); };
        hooks.downloadPage = MakerDownloadPage(session.services());
        hooks.endProgram = endProgram;
        hooks.restartProgram = [restart = CurrentRestartCommand(folder)] {
            if (!StartProgramAgain(restart)) {
                ShowMessage(nullptr, QMessageBox::Warning, QStringLiteral("更新成功"),
                            QStringLiteral("无法重新启动程序，请手动启动。"));
            }
        };
        updateCheck.emplace(std::move(hooks), login);
    };

    // The first account, when none comes back by itself: the login dialog, as the program
    // has always started. It keeps the first account's record, session and claim.
    AccountRecord firstAccount(folder);
    PlatformSession firstSession(ServicesOfSettingsFolder(folder));
    std::optional<AccountLock> firstLock;
    const bool byDialog = atStart.remembered.empty();
    if (byDialog) {
        bool signedIn = false;
        LoginDialogOptions options;
        // An account that was playing and needs a person comes first.
        options.account = atStart.byPerson.empty() ? 0 : atStart.byPerson.front();
        LoginDialog login(folder, sound, firstAccount, config, firstSession, std::move(options));
        loginDialog = &login;
        startUpdateCheck(firstSession, &login);
        signedIn = login.exec() == QDialog::Accepted;
        if (!signedIn && !updateCheck->QuitRequested()) {
            // The user left: the program ends now, with nothing opened after it.
            updateCheck->Abandon();
        }
        firstLock = login.TakeAccountLock();
        loginDialog = nullptr;
        if (!signedIn || updateCheck->QuitRequested()) {
            return 0;
        }
        const std::uint32_t first = firstAccount.Snapshot().uin;
        std::erase(atStart.byPerson, first);
        RecordAccountPlaying(folder, first);
    } else {
        LoadAppConfig(folder, config);
    }

    MainWindowHooks hooks;
    hooks.openGeneralSettings = [&](QWidget* parent) {
        GeneralSettingsDialog dialog(folder, sound, config, parent);
        dialog.exec();
    };
    hooks.openGameSettings = [&](QWidget* parent, AccountRecord& account,
                                 const KnownFriends& friends) {
        GameSettingsDialog dialog(account, folder, friends, parent);
        return dialog.exec() == QDialog::Accepted && dialog.changed();
    };
    hooks.marketOpener = [&](QWidget* parent, MarketRecords records, MarketHandBack handBack) {
        AccountTab* tab = AccountTab::Of(parent);
        CarMarketDialog market(tab != nullptr ? tab->session() : firstSession, std::move(records),
                               std::move(handBack), parent);
        market.exec();
        return market.changed();
    };
    // The prompts' countdowns are a person's: real seconds whatever the game's clock does.
    RealClock personClock;
    QuestionPromptParts promptParts{folder, &sound, &powerOff, &personClock, &config, endProgram};
    hooks.questionPrompt = [&promptParts](const PersonQuestion& question, QWidget* window) {
        return MakeQuestionPrompt(question, window, promptParts);
    };
    hooks.newAccount = [&folder] { return NewAccountParts(folder); };
    hooks.signIn =
        [&](QWidget* parent, AccountRecord& record, PlatformSession& session, std::uint32_t uin,
            std::function<bool(std::uint32_t)> alreadyHere) -> std::optional<AccountLock> {
        LoginDialogOptions options;
        options.account = uin;
        options.playingHere = std::move(alreadyHere);
        options.addingAccount = true;
        LoginDialog login(folder, sound, record, config, session, std::move(options), parent);
        if (login.exec() != QDialog::Accepted) {
            return std::nullopt;
        }
        return login.TakeAccountLock();
    };
    hooks.accountPlaying = [&folder](std::uint32_t uin) { RecordAccountPlaying(folder, uin); };
    hooks.accountStopped = [&folder](std::uint32_t uin) { RecordAccountStopped(folder, uin); };

    std::unique_ptr<MainWindow> window =
        byDialog ? std::make_unique<MainWindow>(clock, firstAccount, firstSession, config, hooks)
                 : std::make_unique<MainWindow>(clock, config, hooks);
    mainWindow = window.get();
    const auto whenShown = [&] {
        if (byDialog) {
            // The claim goes with the tab, so that closing it frees the account.
            window->PlayFirstAccount(std::move(firstLock));
        } else {
            startUpdateCheck(firstSession, nullptr);
            for (AccountParts& parts : atStart.remembered) {
                window->BringBack(std::move(parts));
            }
        }
        for (const std::uint32_t uin : atStart.byPerson) {
            window->AskPersonToSignIn(uin);
        }
    };
    const int status = RunMainWindow(*window, whenShown);
    // Before the window: a late answer of the check may still look for it.
    updateCheck.reset();
    window.reset();
    return status;
}

}  // namespace kelvarin::gui
