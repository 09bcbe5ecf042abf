#pragma once

#include <QMainWindow>
#include <QSystemTrayIcon>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "base/clock.h"
#include "gui/screens/account_summary.h"
#include "gui/screens/game_panel.h"
#include "gui/shell/account_tab.h"
#include "gui/shell/question_queue.h"
#include "settings/account_record.h"
#include "settings/app_config.h"
#include "transport/platform_session.h"

class QAction;
class QLabel;
class QTabWidget;
class QTimer;

namespace kelvarin::gui {

class AccountsOverview;
class TrayAccountMenu;
class WebView;

// What the main window's menu and the panels open, wired by the start-up.
struct MainWindowHooks {
    // Runs the general settings dialog modally.
    std::function<void(QWidget* parent)> openGeneralSettings;
    // Runs the game settings dialog of an account modally; true when it ended with OK and
    // options changed.
    std::function<bool(QWidget* parent, AccountRecord& account, const KnownFriends& friends)>
        openGameSettings;
    GamePanel::MarketOpener marketOpener;
    // Makes the prompt for a question an account's engine asks a person; the window's queue
    // shows them one at a time. None: the questions go unanswered at once.
    QuestionQueue::PromptFactory questionPrompt;
    // The parts of an account still to be signed in: a record of no account yet and a
    // platform session of its own.
    std::function<AccountParts()> newAccount;
    // Runs the login dialog modally on `record` and `session`, opened on account `uin` when it
    // is not 0, refusing the accounts `alreadyHere` names. The claim on the account signed in,
    // or nothing when nobody signed in.
    std::function<std::optional<AccountLock>(QWidget* parent, AccountRecord& record,
                                             PlatformSession& session, std::uint32_t uin,
                                             std::function<bool(std::uint32_t uin)> alreadyHere)>
        signIn;
    // An account began to play, or stopped or was closed by the user: the accounts to bring
    // back at the next start follow these.
    std::function<void(std::uint32_t uin)> accountPlaying;
    std::function<void(std::uint32_t uin)> accountStopped;
};

// The program's window while accounts play: a tab per account with its game panel, the
// overview of all of them, the maker's notice page, the menu, and the tray icon through which
// a minimised window comes back. Questions of the accounts' engines to a person wait in one
// queue. It ends through the menu's exit entry, or through the close button once the user
// confirms; ending it leaves the accounts to be brought back at the next start.
class MainWindow final : public QMainWindow {
    Q_OBJECT

public:
    // The first account plays with session's login; record and session stay the caller's.
    // config says what the close button does.
    MainWindow(Clock& clock, AccountRecord& account, PlatformSession& session,
               const AppConfig& config, MainWindowHooks hooks = {}, QWidget* parent = nullptr);
    // No account yet: they are added with AddAccount.
    MainWindow(Clock& clock, const AppConfig& config, MainWindowHooks hooks = {},
               QWidget* parent = nullptr);
    // Answers the open questions with nothing and stops every engine before any of the window
    // goes.
    ~MainWindow() override;
    Q_DISABLE_COPY_MOVE(MainWindow)

    // The panel of the account shown, else of the first account. There must be one.
    GamePanel& panel();
    QSystemTrayIcon& tray() { return *tray_; }
    QuestionQueue& questions() { return *questions_; }
    AccountsOverview& overview() { return *overview_; }
    bool ended() const { return ended_; }

    // ---- The accounts ----
    // A tab for an account signed in or about to be; it plays once Play is called on it.
    AccountTab& AddAccount(AccountParts parts);
    // The account's tab, or null.
    AccountTab* Tab(std::uint32_t uin);
    std::vector<AccountTab*> Tabs() const;
    bool HasAccount(std::uint32_t uin) const;
    // The login dialog for another account; signed in, it gets its tab and plays.
    void AddAccountByPerson();
    // An account that comes back at the start: its tab, signed in on the remembered hash in
    // the background; when that needs a person, the login dialog asks for it in its turn.
    AccountTab& BringBack(AccountParts parts);
    // The login dialog for account `uin` (0: any), after those already asked for: one dialog at
    // a time, over this window. Signed in, the account plays in its tab (a new one when it has
    // none).
    void AskPersonToSignIn(std::uint32_t uin);
    // Stops the account's engine and closes its tab, after asking when `ask`; false when the
    // user said no or there is no such account.
    bool CloseAccount(std::uint32_t uin, bool ask = true);
    // What the overview's buttons do.
    void StartAccounts(const QList<quint32>& uins);
    void PauseAccounts(const QList<quint32>& uins);
    void StopAccounts(const QList<quint32>& uins);
    // The account the window was made with plays (signed in by the program's login dialog).
    // Its tab keeps the claim from here on: closing the tab frees the account.
    void PlayFirstAccount(std::optional<AccountLock> lock = std::nullopt);
    // Every engine stops, its questions answered with nothing; the tabs stay. The accounts are
    // still those to bring back.
    void StopEngines();
    // Brings the account's tab to the front.
    void ShowAccount(std::uint32_t uin);
    // Reads every account's summary into the tabs' titles, the overview and the tray. A timer
    // does it every second.
    void RefreshSummaries();
    std::vector<AccountSummary> Summaries();
    // Shows the maker's notice page from session's site, once.
    void ShowNoticePage(const PlatformSession& session);

    // Ends the window at once, without the exit question, as the menu's exit entry does.
    void End();
    // Shows the account number and the nick of the account shown.
    void RefreshAccountLabels();
    // Whether minimising hides the window to the tray: only where the desktop shows one.
    bool TrayUsable() const;
    // Tests stand in for the desktop's tray.
    void SetTrayAvailability(std::function<bool()> available) {
        trayAvailable_ = std::move(available);
    }
    // Where the window's and the panels' notifications go; the tray's balloon until set.
    void SetNotifier(GamePanel::Notifier notifier);

Q_SIGNALS:
    void finished();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Create();
    void CreateWidgets();
    void CreateMenu();
    void CreateTray();
    AccountTab& AddTab(AccountTab* tab);
    void SignInRemembered(AccountTab& tab);
    void RunPersonSignIns();
    // One login dialog: for the tab's account, or for a new account when tab is null.
    void SignInByPerson(std::uint32_t uin);
    // The account signed in here: it plays, and is one to bring back.
    void Played(AccountTab& tab);
    // The account tab shown, else the first; null without accounts.
    AccountTab* CurrentTab() const;
    void OnTrayActivated(QSystemTrayIcon::ActivationReason reason);
    void OnTabCloseRequested(int index);
    void OnQuestionAsked(quint32 uin, const QString& caption);
    void OpenGameSettings();
    void OpenEarnings();
    // The maker's home page in the user's browser; says so when no browser could be started.
    void OpenMakerHomePage();
    void Notify(const QString& title, const QString& message, QSystemTrayIcon::MessageIcon icon);

    Clock& clock_;
    const AppConfig& config_;
    MainWindowHooks hooks_;
    QTabWidget* tabSheet_ = nullptr;
    AccountsOverview* overview_ = nullptr;
    WebView* noticeView_ = nullptr;
    bool noticeShown_ = false;
    QLabel* qqNumberText_ = nullptr;
    QLabel* nickText_ = nullptr;
    QSystemTrayIcon* tray_ = nullptr;
    QMenu* trayMenu_ = nullptr;
    TrayAccountMenu* trayAccounts_ = nullptr;
    QAction* exitAction_ = nullptr;
    QAction* closeAccountAction_ = nullptr;
    QTimer* summaryTimer_ = nullptr;
    QuestionQueue* questions_ = nullptr;
    // The accounts waiting for their login dialog (0: a new account), and whether one is open.
    std::deque<std::uint32_t> personSignIns_;
    bool signingInByPerson_ = false;
    // The accounts whose remembered hash the platform refused in this run: a start asks a
    // person rather than sending it again.
    std::set<std::uint32_t> hashRefused_;
    std::function<bool()> trayAvailable_;
    std::function<void(const QString& title, const QString& message,
                       QSystemTrayIcon::MessageIcon icon)>
        notifier_;
    bool quitting_ = false;
    // Whether this run has said that the close button leaves the program in the tray.
    bool toldAboutTray_ = false;
    bool ended_ = false;
};

}  // namespace kelvarin::gui
