/*
 * Runs the main window with one tab per account and takes accounts through signing in, playing,
 * pausing and stopping. The tab widget itself is the list of accounts: Tabs and Tab search it, and
 * no second list has to be kept in step. Sign-ins go through a remembered hash in the background
 * or through a queue of login dialogs, and both end in Played and Play. RefreshSummaries, run by a
 * timer and after changes, feeds titles, overview and tray. Dialogs run event loops of their own,
 * so code resuming after one checks again what still exists.
 */
#include "gui/shell/main_window.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <algorithm>

#include "base/version.h"
#include "gui/common/message_box.h"
#include "gui/common/notice_view.h"
#include "gui/common/web_view.h"
#include "gui/screens/accounts_overview.h"
#include "gui/screens/earnings_dialog.h"
#include "gui/shell/app_setup.h"
#include "gui/shell/open_page.h"
#include "gui/shell/tray_account_menu.h"
#include "gui/shell/tray_summary.h"
#include "settings/app_config.h"
#include "update/update_api.h"

namespace kelvarin::gui {

namespace {

// How often the tabs' titles, the overview and the tray read the accounts again.
constexpr int kSummaryEveryMs = 1000;

QLabel* Caption(const QString& text) {
    auto* label = new QLabel(text);
    return label;
}

// Why an account that was to come back by itself waits for its login dialog.
std::string PersonNeededText(RememberedSignInResult::PersonNeeded why) {
    // There is no default label, so a compiler can warn when a new reason is added. The last two
    // reasons share the text after the switch.
    switch (why) {
        case RememberedSignInResult::PersonNeeded::kCaptcha:
            return "登录需要输入验证码, 请在登录窗口中登录 ...";
        case RememberedSignInResult::PersonNeeded::kWrongPassword:
            return "密码错误, 请在登录窗口中重新输入密码 ...";
        case RememberedSignInResult::PersonNeeded::kNoRememberedHash:
        case RememberedSignInResult::PersonNeeded::kNone:
            break;
    }
    return "没有保存的密码, 请在登录窗口中输入密码 ...";
}

// A tab's text shows '&' as a mnemonic unless doubled; a nick is the user's own text.
QString TabText(const QString& text) {
    // A nick “A&B” is stored as “A&&B” and shows as “A&B”; undoubled, the B would become an
    // underlined shortcut.
    QString shown = text;
    return shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

}  // namespace

// Delegates first, so the tab widget, the question queue and the tray exist by the time AddTab
// wires the panel to them.
MainWindow::MainWindow(Clock& clock, AccountRecord& account, PlatformSession& session,
                       const AppConfig& config, MainWindowHooks hooks, QWidget* parent)
    : MainWindow(clock, config, std::move(hooks), parent) {
    AddTab(new AccountTab(clock_, account, session));
    RefreshSummaries();
}

// trayAvailable_ is a function rather than a stored value, because a desktop's tray can appear or
// vanish while the program runs.
MainWindow::MainWindow(Clock& clock, const AppConfig& config, MainWindowHooks hooks,
                       QWidget* parent)
    : QMainWindow(parent),
      clock_(clock),
      config_(config),
      hooks_(std::move(hooks)),
      trayAvailable_([] { return QSystemTrayIcon::isSystemTrayAvailable(); }) {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Kelvarinv%1 beta ").arg(QStringLiteral(KELVARIN_VERSION_TEXT)));
    Create();
    resize(900, 700);
}

MainWindow::~MainWindow() {
    // No summary may be refreshed from here on, since the queue and the tabs it reads are taken
    // apart below.
    summaryTimer_->stop();
    // Their requests and work end together rather than one after the other.
    for (AccountTab* tab : Tabs()) {
        tab->AbandonSignIn();
        tab->panel().QuitEngine();
    }
    // The prompts go with their questions unanswered; an engine told to quit waits for none.
    delete questions_;
    // AddTab's question router and Summaries test this pointer. A question that still arrives
    // while the tabs are deleted is then answered with nothing instead of reaching a deleted
    // queue.
    questions_ = nullptr;
    // Tabs returns a copy, which matters because each deleted tab also leaves the tab widget. They
    // are deleted here, not left to Qt's clean-up of children, since their handlers capture `this`
    // and use the window's members.
    for (AccountTab* tab : Tabs()) {
        delete tab;
    }
    tray_->hide();
}

// The order matters: the tray menu reuses the exit action made by CreateMenu, and
// RefreshSummaries, which the queue and the timer trigger, needs the widgets, the close action and
// the tray.
void MainWindow::Create() {
    CreateWidgets();
    CreateMenu();
    CreateTray();
    notifier_ = [this](const QString& title, const QString& message,
                       QSystemTrayIcon::MessageIcon icon) {
        tray_->showMessage(title, message, icon);
    };
    questions_ = new QuestionQueue(hooks_.questionPrompt, this, this);
    connect(questions_, &QuestionQueue::asked, this, &MainWindow::OnQuestionAsked);
    // Shows at once that an account waits for a person, or no longer does, without waiting for the
    // next tick.
    connect(questions_, &QuestionQueue::waitingChanged, this, [this] { RefreshSummaries(); });
    summaryTimer_ = new QTimer(this);
    connect(summaryTimer_, &QTimer::timeout, this, &MainWindow::RefreshSummaries);
    summaryTimer_->start(kSummaryEveryMs);
}

void MainWindow::CreateWidgets() {
    tabSheet_ = new QTabWidget;
    tabSheet_->setObjectName(QStringLiteral("tabSheet"));
    tabSheet_->setAccessibleName(QStringLiteral("页面"));
    tabSheet_->setTabsClosable(true);
    tabSheet_->setUsesScrollButtons(true);
    tabSheet_->setElideMode(Qt::ElideRight);

    overview_ = new AccountsOverview(clock_);
    tabSheet_->addTab(overview_, QStringLiteral("账号总览"));
    connect(overview_, &AccountsOverview::startRequested, this, &MainWindow::StartAccounts);
    connect(overview_, &AccountsOverview::pauseRequested, this, &MainWindow::PauseAccounts);
    connect(overview_, &AccountsOverview::stopRequested, this, &MainWindow::StopAccounts);
    connect(overview_, &AccountsOverview::accountOpened, this,
            [this](quint32 uin) { ShowAccount(uin); });

    auto* notice = new QWidget;
    notice->setObjectName(QStringLiteral("noticePage"));
    notice->setAccessibleName(QStringLiteral("公告"));
    noticeView_ = NewNoticeView();
    auto* noticeLayout = new QVBoxLayout(notice);
    noticeLayout->setContentsMargins(2, 2, 2, 2);
    noticeLayout->addWidget(noticeView_);
    tabSheet_->addTab(notice, QStringLiteral("公告"));
    // Only an account's tab closes: the overview and the notice page stay.
    for (int index = 0; index < tabSheet_->count(); ++index) {
        // Which side carries the close button depends on the style, so both sides are cleared.
        tabSheet_->tabBar()->setTabButton(index, QTabBar::RightSide, nullptr);
        tabSheet_->tabBar()->setTabButton(index, QTabBar::LeftSide, nullptr);
    }
    connect(tabSheet_, &QTabWidget::tabCloseRequested, this, &MainWindow::OnTabCloseRequested);
    // Connected only after the two fixed pages are in: adding the first page already changes the
    // current tab, and RefreshAccountLabels uses labels that are created further down.
    connect(tabSheet_, &QTabWidget::currentChanged, this, [this] { RefreshAccountLabels(); });

    auto* account = new QWidget;
    account->setObjectName(QStringLiteral("accountFrame"));
    account->setAccessibleName(QStringLiteral("登录的账号"));
    auto* row = new QHBoxLayout(account);
    row->setContentsMargins(4, 0, 4, 0);
    qqNumberText_ = new QLabel;
    qqNumberText_->setObjectName(QStringLiteral("qqNumberText"));
    qqNumberText_->setAccessibleName(QStringLiteral("QQ号码"));
    qqNumberText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    nickText_ = new QLabel;
    nickText_->setObjectName(QStringLiteral("nickText"));
    nickText_->setAccessibleName(QStringLiteral("昵称"));
    // The nick is free text; as plain text, any markup in it shows as typed.
    nickText_->setTextFormat(Qt::PlainText);
    row->addWidget(Caption(QStringLiteral("QQ号码:")));
    row->addWidget(qqNumberText_);
    row->addSpacing(12);
    row->addWidget(Caption(QStringLiteral("昵称:")));
    row->addWidget(nickText_);
    tabSheet_->setCornerWidget(account, Qt::TopRightCorner);
    setCentralWidget(tabSheet_);
}

void MainWindow::CreateMenu() {
    QMenu* operations = menuBar()->addMenu(QStringLiteral("操作(&O)"));
    operations->setObjectName(QStringLiteral("operationMenu"));
    operations->setAccessibleName(QStringLiteral("操作"));
    QAction* addAccount = operations->addAction(QStringLiteral("添加账号(&A)..."));
    addAccount->setObjectName(QStringLiteral("addAccountAction"));
    addAccount->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    // Queued: the menu closes before the login dialog opens over the window.
    connect(addAccount, &QAction::triggered, this, &MainWindow::AddAccountByPerson,
            Qt::QueuedConnection);
    closeAccountAction_ = operations->addAction(QStringLiteral("关闭账号(&C)"));
    closeAccountAction_->setObjectName(QStringLiteral("closeAccountAction"));
    closeAccountAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    connect(
        closeAccountAction_, &QAction::triggered, this,
        [this] {
            // Looks at the current page itself rather than using CurrentTab, which falls back to
            // the first account and would close that one while the overview is in front.
            if (auto* tab = qobject_cast<AccountTab*>(tabSheet_->currentWidget())) {
                CloseAccount(tab->uin());
            }
        },
        Qt::QueuedConnection);
    operations->addSeparator();
    QAction* earnings = operations->addAction(QStringLiteral("收益图表(&E)..."));
    earnings->setObjectName(QStringLiteral("earningsAction"));
    connect(earnings, &QAction::triggered, this, &MainWindow::OpenEarnings);
    operations->addSeparator();
    exitAction_ = operations->addAction(QStringLiteral("退出(&X)"));
    exitAction_->setObjectName(QStringLiteral("exitAction"));
    connect(exitAction_, &QAction::triggered, this, [this] {
        // Tells closeEvent that this is a real exit, so it neither hides the window in the tray
        // nor asks for confirmation.
        quitting_ = true;
        close();
    });

    QMenu* settings = menuBar()->addMenu(QStringLiteral("设置(&T)"));
    settings->setObjectName(QStringLiteral("settingsMenu"));
    settings->setAccessibleName(QStringLiteral("设置"));
    QAction* gameSettings = settings->addAction(QStringLiteral("停车位(&P)..."));
    gameSettings->setObjectName(QStringLiteral("gameSettingsAction"));
    connect(gameSettings, &QAction::triggered, this, &MainWindow::OpenGameSettings);
    settings->addSeparator();
    QAction* generalSettings = settings->addAction(QStringLiteral("常规选项(&G)..."));
    generalSettings->setObjectName(QStringLiteral("generalSettingsAction"));
    connect(generalSettings, &QAction::triggered, this, [this] {
        if (hooks_.openGeneralSettings) {
            hooks_.openGeneralSettings(this);
        }
    });

    QAction* features = menuBar()->addAction(QStringLiteral("功能列表(&L)"));
    features->setObjectName(QStringLiteral("featureListAction"));
    // Queued: the menu bar ends its own handling of the click or the Alt+L first, so that no
    // item stays open above the page or the message.
    connect(features, &QAction::triggered, this, &MainWindow::OpenMakerHomePage,
            Qt::QueuedConnection);
}

void MainWindow::CreateTray() {
    // The tray needs the icon even where the application has not set it for its windows.
    tray_ = new QSystemTrayIcon(ProgramIcon(), this);
    tray_->setObjectName(QStringLiteral("trayIcon"));
    // The tray's own menu lists the accounts and offers the way out, as the window's first
    // menu does.
    trayMenu_ = new QMenu(this);
    trayMenu_->setObjectName(QStringLiteral("trayMenu"));
    trayMenu_->setAccessibleName(QStringLiteral("托盘菜单"));
    QAction* show = trayMenu_->addAction(QStringLiteral("显示主窗口"));
    show->setObjectName(QStringLiteral("trayShowAction"));
    connect(show, &QAction::triggered, this, [this] { OnTrayActivated(QSystemTrayIcon::Trigger); });
    trayMenu_->addSeparator();
    // The very action of the window's menu, so leaving through the tray takes the same path
    // through closeEvent.
    trayMenu_->addAction(exitAction_);
    trayAccounts_ = new TrayAccountMenu(*trayMenu_, show, this);
    connect(trayAccounts_, &TrayAccountMenu::accountChosen, this, [this](quint32 uin) {
        // Brings the window forward first, exactly as a click on the icon does, and then selects
        // the account's page.
        OnTrayActivated(QSystemTrayIcon::Trigger);
        ShowAccount(uin);
    });
    tray_->setContextMenu(trayMenu_);
    connect(tray_, &QSystemTrayIcon::activated, this, &MainWindow::OnTrayActivated);
    tray_->show();
}

// ---- The accounts ----

AccountTab& MainWindow::AddAccount(AccountParts parts) {
    auto& tab = AddTab(new AccountTab(clock_, std::move(parts)));
    RefreshSummaries();
    return tab;
}

// Connects a new tab's panel to the window and puts its page in place. Everything is wired before
// the page is inserted, and no engine is started here; that is left to Play.
AccountTab& MainWindow::AddTab(AccountTab* tab) {
    GamePanel& panel = tab->panel();
    panel.SetMarketOpener(hooks_.marketOpener);
    // The tab says "请点击“开始”重试" when its account could not be signed in: its own start
    // button does what the overview's does.
    panel.SetStartHandler([this, tab] { StartAccounts({tab->uin()}); });
    // The engine waits for its reply, so each question must be answered. While the destructor runs
    // and the queue is gone, an empty answer releases it.
    panel.SetQuestionRouter([this](PersonQuestion question) {
        if (questions_ != nullptr) {
            questions_->Ask(std::move(question));
        } else if (question.reply) {
            question.reply(std::nullopt);
        }
    });
    // The channels as they were at the start; a change in the settings counts from the next.
    if (config_.notices.HasChannels()) {
        panel.SetNoticeChannels(config_.notices);
    }
    panel.SetNotifier([this](const QString& title, const QString& message) {
        Notify(title, message, QSystemTrayIcon::Warning);
    });
    connect(&panel, &GamePanel::userInfoChanged, this, [this] {
        RefreshAccountLabels();
        RefreshSummaries();
    });
    // After the other accounts, before the notice page.
    const int index = tabSheet_->count() - 1;
    // With only the overview and the notice page, count() is 2 and the account goes in at index 1.
    // With two accounts present it is 4, and the third goes in at 3.
    tabSheet_->insertTab(index, tab, QString::number(tab->uin()));
    // Only the first account moves the view away from the overview. Later ones leave the user on
    // the page being read.
    if (tabSheet_->currentIndex() == 0 && Tabs().size() == 1) {
        tabSheet_->setCurrentIndex(index);
    }
    RefreshAccountLabels();
    return *tab;
}

// Gives null once the account is closed. Code that waited for a dialog or a background sign-in
// uses this to find out whether its tab is still there.
AccountTab* MainWindow::Tab(std::uint32_t uin) {
    for (AccountTab* tab : Tabs()) {
        if (tab->uin() == uin) {
            return tab;
        }
    }
    return nullptr;
}

std::vector<AccountTab*> MainWindow::Tabs() const {
    std::vector<AccountTab*> tabs;
    for (int index = 0; index < tabSheet_->count(); ++index) {
        // The overview and the notice page fail this cast and are left out. The accounts come in
        // page order, so the front one is the leftmost.
        if (auto* tab = qobject_cast<AccountTab*>(tabSheet_->widget(index))) {
            tabs.push_back(tab);
        }
    }
    return tabs;
}

bool MainWindow::HasAccount(std::uint32_t uin) const {
    const std::vector<AccountTab*> tabs = Tabs();
    return std::any_of(tabs.begin(), tabs.end(),
                       [uin](const AccountTab* tab) { return tab->uin() == uin; });
}

AccountTab* MainWindow::CurrentTab() const {
    // While the overview or the notice page is in front, the first account stands in. The result
    // is null only when no account is open.
    if (auto* tab = qobject_cast<AccountTab*>(tabSheet_->currentWidget())) {
        return tab;
    }
    const std::vector<AccountTab*> tabs = Tabs();
    return tabs.empty() ? nullptr : tabs.front();
}

GamePanel& MainWindow::panel() {
    AccountTab* tab = CurrentTab();
    // Callers must make sure that at least one account is open.
    Q_ASSERT(tab != nullptr);
    return tab->panel();
}

void MainWindow::AddAccountByPerson() {
    // Zero stands for no particular account: SignInByPerson then asks newAccount for a fresh
    // record and session.
    AskPersonToSignIn(0);
}

AccountTab& MainWindow::BringBack(AccountParts parts) {
    AccountTab& tab = AddAccount(std::move(parts));
    SignInRemembered(tab);
    return tab;
}

void MainWindow::SignInRemembered(AccountTab& tab) {
    // A second start during a sign-in is ignored; beginning another would replace the one under
    // way.
    if (tab.signingIn()) {
        return;
    }
    tab.ShowNotPlaying(EngineState::kSigningIn, "正在使用保存的密码登录 ...");
    const std::uint32_t uin = tab.uin();
    // The callback keeps the number, not the tab: by the time the result comes, the tab may have
    // been closed or the window ended, so it looks the tab up again.
    tab.SignInInBackground([this, uin](RememberedSignInResult result) {
        AccountTab* signedIn = Tab(uin);
        if (signedIn == nullptr || ended_) {
            return;
        }
        using Outcome = RememberedSignInResult::Outcome;
        switch (result.outcome) {
            case Outcome::kSignedIn:
                Played(*signedIn);
                signedIn->Play(std::move(result.lock));
                break;
            case Outcome::kPersonNeeded:
                // Only a refused password bars the remembered hash; after a captcha it stays
                // usable. The mark makes StartAccounts go straight to the login dialog, until
                // Played clears it.
                if (result.personNeeded == RememberedSignInResult::PersonNeeded::kWrongPassword) {
                    // The platform locks an account that keeps sending a wrong password.
                    hashRefused_.insert(uin);
                }
                signedIn->ShowNotPlaying(EngineState::kWaitingForPerson,
                                         PersonNeededText(result.personNeeded));
                AskPersonToSignIn(uin);
                break;
            case Outcome::kBusy:
            case Outcome::kFailed:
                // No dialog opens for these two outcomes. The account rests as stopped, and the
                // start button tries the hash again. A reason, when there is one, follows the
                // message in brackets.
                signedIn->ShowNotPlaying(EngineState::kStopped,
                                         result.reason.empty()
                                             ? result.message
                                             : result.message + " (" + result.reason + ")");
                break;
        }
        RefreshSummaries();
    });
    RefreshSummaries();
}

void MainWindow::AskPersonToSignIn(std::uint32_t uin) {
    // Requests are queued even while a login dialog is open; the loop in RunPersonSignIns picks
    // them up when that dialog closes.
    personSignIns_.push_back(uin);
    // Not inside the caller's own work (a menu's click, a sign-in's result): the dialog runs
    // a loop of its own.
    QMetaObject::invokeMethod(this, &MainWindow::RunPersonSignIns, Qt::QueuedConnection);
}

void MainWindow::RunPersonSignIns() {
    // An open login dialog processes queued calls too, so this method can be entered again from
    // inside SignInByPerson. The inner call returns at once and the outer loop goes on to the new
    // entry, which keeps it to one login dialog at a time.
    if (signingInByPerson_) {
        return;
    }
    signingInByPerson_ = true;
    // ended_ is tested before each entry, so no further dialog opens once the window has ended.
    while (!personSignIns_.empty() && !ended_) {
        const std::uint32_t uin = personSignIns_.front();
        personSignIns_.pop_front();
        SignInByPerson(uin);
    }
    signingInByPerson_ = false;
}

// Signs one account in through the login dialog. An existing tab lends its own record and session;
// for uin 0, or a number without a tab, new ones are made and a tab is added only after success. A
// returned lock means success, an empty one that nobody signed in.
void MainWindow::SignInByPerson(std::uint32_t uin) {
    if (!hooks_.signIn || !hooks_.newAccount) {
        return;
    }
    QPointer<AccountTab> tab = uin != 0 ? Tab(uin) : nullptr;
    // A request can be out of date by its turn. If uin 5 was queued twice and the first dialog
    // signed it in, the second entry ends here.
    if (tab != nullptr && (tab->claimed() || tab->started() || tab->signingIn())) {
        return;
    }
    AccountParts parts;
    if (tab == nullptr) {
        parts = hooks_.newAccount();
    }
    AccountRecord& record = tab != nullptr ? tab->record() : *parts.record;
    PlatformSession& session = tab != nullptr ? tab->session() : *parts.session;
    AccountTab* own = tab;
    // The last argument tells the dialog whether a number already has a tab other than this one.
    // When signing in on the tab of 5 while 7 has a tab too, 5 passes and 7 is reported as taken.
    // `own` serves only for that comparison.
    std::optional<AccountLock> lock =
        hooks_.signIn(this, record, session, uin, [this, own](std::uint32_t other) {
            const AccountTab* playing = Tab(other);
            return playing != nullptr && playing != own;
        });
    // Either the window ended, or a tab for this number turned up while the dialog was open. In
    // both cases the outcome of this login is dropped.
    if (ended_ || (uin != 0 && tab == nullptr && Tab(uin) != nullptr)) {
        return;
    }
    // With an existing tab, the account stays listed and waits for another start. A cancelled
    // login for uin 0 matches neither branch: the new record and session simply go when the method
    // returns.
    if (!lock) {
        if (tab != nullptr) {
            tab->ShowNotPlaying(EngineState::kWaitingForPerson,
                                "需要人工登录, 请点击“开始”重试 ...");
        } else if (uin != 0 && hooks_.accountStopped) {
            // The person chose not to sign it in: it does not come back by itself any more.
            hooks_.accountStopped(uin);
        }
        RefreshSummaries();
        return;
    }
    if (tab == nullptr) {
        const std::uint32_t signedIn = parts.record->Snapshot().uin;
        // The number is known only after the login. If it already has a tab, that tab is shown and
        // the new parts are let go, so an account never gets two tabs here.
        if (HasAccount(signedIn)) {
            ShowAccount(signedIn);
            return;
        }
        parts.lock = std::move(lock);
        tab = &AddAccount(std::move(parts));
        // The claim went in with the parts, which lets the tab's constructor see it. A moved-from
        // optional still counts as filled, so without the reset Play would overwrite the tab's
        // lock with an emptied one.
        lock.reset();
    } else if (tab->uin() != uin && hooks_.accountStopped) {
        // The person signed another account in on this tab: that one plays here now, and the
        // one the tab was for does not come back by itself any more.
        hooks_.accountStopped(uin);
    }
    Played(*tab);
    tab->Play(std::move(lock));
    ShowAccount(tab->uin());
}

// Common to both ways of signing in, and called just before Play. It lifts the bar on the
// remembered hash, loads the notice page if that has not happened yet, and tells the hook that the
// account plays.
void MainWindow::Played(AccountTab& tab) {
    hashRefused_.erase(tab.uin());
    ShowNoticePage(tab.session());
    if (hooks_.accountPlaying) {
        hooks_.accountPlaying(tab.uin());
    }
}

bool MainWindow::CloseAccount(std::uint32_t uin, bool ask) {
    AccountTab* tab = Tab(uin);
    if (tab == nullptr) {
        return false;
    }
    // With `ask` false the account closes without a question. A refusal returns false and leaves
    // everything as it was.
    if (ask && !AskYesNo(this, QMessageBox::Question, QStringLiteral("关闭账号"),
                         QStringLiteral("确定要停止账号 %1 的挂机并关闭它的页面吗？").arg(uin))) {
        return false;
    }
    // Asked again, the user may have closed it meanwhile from elsewhere.
    tab = Tab(uin);
    if (tab == nullptr) {
        return false;
    }
    // Waiting questions go first, so that the engine is not stuck on an answer when the tab's
    // destructor stops it.
    questions_->Drop(uin);
    // removeTab only takes the page out of the widget and does not delete it, hence the delete
    // that follows.
    tabSheet_->removeTab(tabSheet_->indexOf(tab));
    delete tab;
    overview_->Remove(uin);
    if (hooks_.accountStopped) {
        hooks_.accountStopped(uin);
    }
    RefreshAccountLabels();
    RefreshSummaries();
    return true;
}

void MainWindow::StartAccounts(const QList<quint32>& uins) {
    for (const quint32 uin : uins) {
        AccountTab* tab = Tab(uin);
        if (tab == nullptr) {
            continue;
        }
        // There are three cases: a running engine is resumed; an account signed in earlier gets
        // its engine back without a new login; any other has to sign in first.
        if (tab->started()) {
            tab->panel().Resume();
        } else if (tab->claimed()) {
            tab->Play();
            ShowNoticePage(tab->session());
        } else {
            const AccountSettings account = tab->record().Snapshot();
            // The background sign-in needs the user's wish to save the hash, a stored hash, and no
            // refusal of it since the last successful login. Otherwise a person is asked.
            if (account.saveHash && !account.hashs.empty() && !hashRefused_.contains(uin)) {
                SignInRemembered(*tab);
            } else {
                AskPersonToSignIn(uin);
            }
            // Skips the hook below, because the account does not play yet. Played calls it once
            // the sign-in has succeeded.
            continue;
        }
        if (hooks_.accountPlaying) {
            hooks_.accountPlaying(uin);
        }
    }
    RefreshSummaries();
}

void MainWindow::PauseAccounts(const QList<quint32>& uins) {
    for (const quint32 uin : uins) {
        // Accounts without an engine are passed over, so a sign-in under way goes on undisturbed.
        if (AccountTab* tab = Tab(uin); tab != nullptr && tab->started()) {
            tab->panel().Pause();
        }
    }
    RefreshSummaries();
}

void MainWindow::StopAccounts(const QList<quint32>& uins) {
    for (const quint32 uin : uins) {
        AccountTab* tab = Tab(uin);
        if (tab == nullptr) {
            continue;
        }
        // Dropped before the engine stops, as in CloseAccount. The tab and its claim remain, so
        // StartAccounts can play the account again without a login.
        questions_->Drop(uin);
        tab->Stop();
        if (hooks_.accountStopped) {
            hooks_.accountStopped(uin);
        }
    }
    RefreshSummaries();
}

void MainWindow::PlayFirstAccount(std::optional<AccountLock> lock) {
    const std::vector<AccountTab*> tabs = Tabs();
    if (tabs.empty()) {
        return;
    }
    // No sign-in happens here: the account's session must already be logged in.
    tabs.front()->Play(std::move(lock));
    ShowNoticePage(tabs.front()->session());
    RefreshSummaries();
}

void MainWindow::StopEngines() {
    // Every sign-in and every engine is told first, so that they end together rather than
    // one after the other.
    for (AccountTab* tab : Tabs()) {
        tab->AbandonSignIn();
        tab->panel().QuitEngine();
    }
    for (AccountTab* tab : Tabs()) {
        // The second pass does the waiting, engine by engine, after all have been told. Unlike
        // StopAccounts it does not call accountStopped, so the hook's owner hears nothing of this
        // stop.
        questions_->Drop(tab->uin());
        tab->Stop();
    }
}

void MainWindow::ShowAccount(std::uint32_t uin) {
    if (AccountTab* tab = Tab(uin)) {
        tabSheet_->setCurrentWidget(tab);
    }
}

std::vector<AccountSummary> MainWindow::Summaries() {
    std::vector<AccountSummary> summaries;
    // One reading of the clock serves all accounts, so their summaries refer to the same moment.
    const Clock::TimePoint now = clock_.Now();
    for (AccountTab* tab : Tabs()) {
        summaries.push_back(
            tab->Summary(now, questions_ != nullptr && questions_->Asks(tab->uin())));
    }
    return summaries;
}

void MainWindow::RefreshSummaries() {
    const std::vector<AccountSummary> summaries = Summaries();
    for (const AccountSummary& account : summaries) {
        if (AccountTab* tab = Tab(account.uin)) {
            const int index = tabSheet_->indexOf(tab);
            const QString title = TabText(AccountTab::TitleOf(account));
            // This runs every second; setting only a changed title spares the tab bar a new layout
            // each time.
            if (tabSheet_->tabText(index) != title) {
                tabSheet_->setTabText(index, title);
            }
        }
    }
    overview_->Show(summaries);
    tray_->setToolTip(QString::fromStdString(TrayTipText(summaries)));
    trayAccounts_->Show(summaries);
    // Closing applies to the page in front, so it is offered only on an account's page. Changing
    // pages does not itself lead here; the timer brings the action up to date within about a
    // second.
    closeAccountAction_->setEnabled(qobject_cast<AccountTab*>(tabSheet_->currentWidget()) !=
                                    nullptr);
}

void MainWindow::ShowNoticePage(const PlatformSession& session) {
    if (noticeShown_) {
        return;
    }
    // The page loads once per window, with the services of whichever session gets here first;
    // later calls leave it alone.
    noticeShown_ = true;
    noticeView_->Navigate(QUrl(QString::fromStdString(MakerNoticePage(session.services()))));
}

void MainWindow::OnTabCloseRequested(int index) {
    // Qt only reports the click on the close button. The page stays until CloseAccount removes it.
    if (auto* tab = qobject_cast<AccountTab*>(tabSheet_->widget(index))) {
        CloseAccount(tab->uin());
    }
}

void MainWindow::OnQuestionAsked(quint32 uin, const QString& caption) {
    const int waiting = questions_->waiting();
    // The count is added from the second waiting account on: with 3 waiting, the caption is
    // followed by “（共有 3 个账号在等待输入）”.
    Notify(QStringLiteral("Kelvarin"),
           waiting > 1 ? QStringLiteral("%1（共有 %2 个账号在等待输入）").arg(caption).arg(waiting)
                       : caption,
           QSystemTrayIcon::Warning);
    RefreshSummaries();
    Q_UNUSED(uin);
}

// ---- The menu and the tray ----

void MainWindow::OpenMakerHomePage() {
    AccountTab* tab = CurrentTab();
    // With no account open, this blank session supplies the services the address is built from.
    PlatformSession none;
    const QUrl page = gui::MakerHomePage((tab != nullptr ? tab->session() : none).services());
    if (!QDesktopServices::openUrl(page)) {
        ShowMessage(
            this, QMessageBox::Warning, QStringLiteral("功能列表"),
            QStringLiteral("无法启动浏览器。请在浏览器中打开以下地址：\n%1").arg(page.toString()));
    }
}

void MainWindow::OpenEarnings() {
    AccountTab* tab = CurrentTab();
    if (tab == nullptr) {
        return;
    }
    const std::uint32_t uin = tab->uin();
    // One chart per account: a second choice of the menu brings the open one forward.
    for (auto* open : findChildren<EarningsDialog*>()) {
        // The charts are children of the window and carry their account number as a property,
        // which is how an open one is found.
        if (open->property("uin").toUInt() == uin) {
            open->raise();
            open->activateWindow();
            return;
        }
    }
    auto* dialog = new EarningsDialog(clock_, tab->record().folder(), uin, this);
    dialog->setProperty("uin", uin);
    // A closed chart is deleted, so the search above finds only charts that are still in use.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    // The chart is opened from the menu, often by keyboard: it takes the keys at once, which
    // without a window manager nothing else would give it.
    dialog->activateWindow();
}

void MainWindow::OpenGameSettings() {
    AccountTab* tab = CurrentTab();
    if (tab == nullptr || !hooks_.openGameSettings) {
        return;
    }
    const std::uint32_t uin = tab->uin();
    // The panel hears of the settings only when the hook returns true.
    if (hooks_.openGameSettings(this, tab->record(), tab->panel().knownFriends())) {
        // The account may have been closed while its settings were open.
        if (AccountTab* still = Tab(uin)) {
            still->panel().OnSettingsChanged();
        }
    }
}

void MainWindow::RefreshAccountLabels() {
    AccountTab* tab = CurrentTab();
    if (tab == nullptr) {
        qqNumberText_->clear();
        nickText_->clear();
        return;
    }
    const AccountSettings account = tab->record().Snapshot();
    qqNumberText_->setText(QString::number(account.uin));
    nickText_->setText(QString::fromStdString(account.nick));
}

bool MainWindow::TrayUsable() const {
    // Both conditions are needed: a window hidden without a working tray icon would leave the user
    // no way to bring it back.
    return tray_->isVisible() && trayAvailable_();
}

void MainWindow::OnTrayActivated(QSystemTrayIcon::ActivationReason reason) {
    // Only a plain click shows the window. A request for the context menu arrives here too and
    // must not raise it.
    if (reason != QSystemTrayIcon::Trigger) {
        return;
    }
    // showNormal brings the window back whether it was hidden or minimized; the two calls after it
    // put it in front and give it the keyboard.
    showNormal();
    raise();
    activateWindow();
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Without a usable tray the window stays minimized in the ordinary way.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && TrayUsable()) {
        // Hidden once the state change is done; the tray brings the window back.
        QMetaObject::invokeMethod(this, &QWidget::hide, Qt::QueuedConnection);
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // End has already run, so the close is accepted without asking or ending a second time.
    if (ended_) {
        event->accept();
        return;
    }
    // The exit action skips this block. Otherwise the window goes to the tray if the setting and
    // the desktop allow it; where no tray is available, minToTray has no effect and the user is
    // asked whether to quit.
    if (!quitting_) {
        // With minToTray the close button only puts the window away, where a tray can take it.
        if (config_.minToTray && TrayUsable()) {
            event->ignore();
            hide();
            // A window gone without a word looks like a program that ended: say it once.
            if (!toldAboutTray_) {
                toldAboutTray_ = true;
                Notify(QStringLiteral("Kelvarin"),
                       QStringLiteral("辅助器仍在托盘中继续挂机。单击托盘图标可显示主窗口；"
                                      "要退出程序，请在托盘图标的菜单中选择“退出”。"),
                       QSystemTrayIcon::Information);
            }
            return;
        }
        if (!AskYesNo(this, QMessageBox::Question, QStringLiteral("退出程序"),
                      QStringLiteral("确定要退出辅助器吗？"))) {
            event->ignore();
            return;
        }
    }
    quitting_ = false;
    event->accept();
    End();
}

void MainWindow::SetNotifier(GamePanel::Notifier notifier) {
    // Takes the place of the tray's balloon messages, and the icon is dropped on the way. An empty
    // notifier silences the messages.
    notifier_ = [notifier = std::move(notifier)](const QString& title, const QString& message,
                                                 QSystemTrayIcon::MessageIcon) {
        if (notifier) {
            notifier(title, message);
        }
    };
}

void MainWindow::Notify(const QString& title, const QString& message,
                        QSystemTrayIcon::MessageIcon icon) {
    if (notifier_) {
        notifier_(title, message, icon);
    }
}

void MainWindow::End() {
    // Set before the dialogs are rejected: as their loops unwind, SignInByPerson and
    // RunPersonSignIns test it, and stop instead of using the result or opening the next dialog.
    ended_ = true;
    // A login dialog or a settings dialog open over the window runs a loop of its own that
    // would keep the program from ending.
    for (QDialog* dialog : findChildren<QDialog*>()) {
        // The prompt of the question queue is left open here; it goes when the destructor deletes
        // the queue.
        if (dialog->isVisible() && dialog != questions_->shownPrompt()) {
            dialog->reject();
        }
    }
    tray_->hide();
    // The engines are still running at this point. StopEngines or the destructor ends them.
    Q_EMIT finished();
}

}  // namespace kelvarin::gui
