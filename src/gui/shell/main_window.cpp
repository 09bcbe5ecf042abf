#include "gui/shell/main_window.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>

#include "base/version.h"
#include "gui/common/message_box.h"
#include "gui/screens/earnings_dialog.h"
#include "gui/shell/app_setup.h"
#include "gui/shell/open_page.h"
#include "settings/app_config.h"

namespace kelvarin::gui {

namespace {

QLabel* Caption(const QString& text) {
    auto* label = new QLabel(text);
    return label;
}

}  // namespace

MainWindow::MainWindow(Clock& clock, AccountRecord& account, PlatformSession& session,
                       const AppConfig& config, MainWindowHooks hooks, QWidget* parent)
    : QMainWindow(parent),
      clock_(clock),
      account_(account),
      session_(session),
      config_(config),
      hooks_(std::move(hooks)),
      trayAvailable_([] { return QSystemTrayIcon::isSystemTrayAvailable(); }) {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Kelvarinv%1 beta ").arg(QStringLiteral(KELVARIN_VERSION_TEXT)));
    panel_ = new GamePanel(clock, account_, session_);
    panel_->SetCaptchaPrompt(hooks_.captchaPrompt);
    panel_->SetLoginPrompt(hooks_.loginPrompt);
    panel_->SetMarketOpener(hooks_.marketOpener);
    // The channels as they were at the start; a change in the settings counts from the next.
    if (config.notices.HasChannels()) {
        panel_->SetNoticeChannels(config.notices);
    }
    CreateWidgets();
    CreateMenu();
    CreateTray();
    notifier_ = [this](const QString& title, const QString& message,
                       QSystemTrayIcon::MessageIcon icon) {
        tray_->showMessage(title, message, icon);
    };
    panel_->SetNotifier([this](const QString& title, const QString& message) {
        Notify(title, message, QSystemTrayIcon::Warning);
    });
    RefreshAccountLabels();
    connect(panel_, &GamePanel::userInfoChanged, this, &MainWindow::RefreshAccountLabels);
    resize(900, 700);
}

MainWindow::~MainWindow() {
    panel_->StopEngine();
    tray_->hide();
}

void MainWindow::CreateWidgets() {
    tabSheet_ = new QTabWidget;
    tabSheet_->setObjectName(QStringLiteral("tabSheet"));
    tabSheet_->setAccessibleName(QStringLiteral("页面"));
    tabSheet_->addTab(panel_, QStringLiteral("停车位"));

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
    QAction* earnings = operations->addAction(QStringLiteral("收益图表(&E)..."));
    earnings->setObjectName(QStringLiteral("earningsAction"));
    connect(earnings, &QAction::triggered, this, &MainWindow::OpenEarnings);
    operations->addSeparator();
    exitAction_ = operations->addAction(QStringLiteral("退出(&X)"));
    exitAction_->setObjectName(QStringLiteral("exitAction"));
    connect(exitAction_, &QAction::triggered, this, [this] {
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

void MainWindow::OpenMakerHomePage() {
    const QUrl page = MakerHomePage(session_.services());
    if (!QDesktopServices::openUrl(page)) {
        ShowMessage(
            this, QMessageBox::Warning, QStringLiteral("功能列表"),
            QStringLiteral("无法启动浏览器。请在浏览器中打开以下地址：\n%1").arg(page.toString()));
    }
}

void MainWindow::OpenEarnings() {
    // One chart at a time: a second choice of the menu brings the open one forward.
    if (auto* open = findChild<EarningsDialog*>()) {
        open->raise();
        open->activateWindow();
        return;
    }
    auto* dialog = new EarningsDialog(clock_, account_.folder(), account_.Snapshot().uin, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    // The chart is opened from the menu, often by keyboard: it takes the keys at once, which
    // without a window manager nothing else would give it.
    dialog->activateWindow();
}

void MainWindow::CreateTray() {
    // The tray needs the icon even where the application has not set it for its windows.
    tray_ = new QSystemTrayIcon(ProgramIcon(), this);
    tray_->setObjectName(QStringLiteral("trayIcon"));
    // The tray's own menu offers the way out, as the window's first menu does.
    trayMenu_ = new QMenu(this);
    trayMenu_->setObjectName(QStringLiteral("trayMenu"));
    trayMenu_->setAccessibleName(QStringLiteral("托盘菜单"));
    QAction* show = trayMenu_->addAction(QStringLiteral("显示主窗口"));
    show->setObjectName(QStringLiteral("trayShowAction"));
    connect(show, &QAction::triggered, this, [this] { OnTrayActivated(QSystemTrayIcon::Trigger); });
    trayMenu_->addSeparator();
    trayMenu_->addAction(exitAction_);
    tray_->setContextMenu(trayMenu_);
    connect(tray_, &QSystemTrayIcon::activated, this, &MainWindow::OnTrayActivated);
    tray_->show();
}

void MainWindow::RefreshAccountLabels() {
    const AccountSettings account = account_.Snapshot();
    qqNumberText_->setText(QString::number(account.uin));
    nickText_->setText(QString::fromStdString(account.nick));
    tray_->setToolTip(QStringLiteral("Kelvarin(%1)").arg(account.uin));
}

bool MainWindow::TrayUsable() const {
    return tray_->isVisible() && trayAvailable_();
}

void MainWindow::OnTrayActivated(QSystemTrayIcon::ActivationReason reason) {
    if (reason != QSystemTrayIcon::Trigger) {
        return;
    }
    showNormal();
    raise();
    activateWindow();
}

void MainWindow::OpenGameSettings() {
    if (hooks_.openGameSettings && hooks_.openGameSettings(this)) {
        panel_->OnSettingsChanged();
    }
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized() && TrayUsable()) {
        // Hidden once the state change is done; the tray brings the window back.
        QMetaObject::invokeMethod(this, &QWidget::hide, Qt::QueuedConnection);
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (ended_) {
        event->accept();
        return;
    }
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
    ended_ = true;
    tray_->hide();
    Q_EMIT finished();
}

}  // namespace kelvarin::gui
