#pragma once

#include <QMainWindow>
#include <QSystemTrayIcon>
#include <functional>

#include "base/clock.h"
#include "gui/screens/game_panel.h"
#include "settings/account_record.h"
#include "settings/app_config.h"
#include "transport/platform_session.h"

class QAction;
class QLabel;
class QTabWidget;

namespace kelvarin::gui {

// What the main window's menu and the panel open, wired by the start-up.
struct MainWindowHooks {
    // Runs the general settings dialog modally.
    std::function<void(QWidget* parent)> openGeneralSettings;
    // Runs the game settings dialog modally; true when it ended with OK and options changed.
    std::function<bool(QWidget* parent)> openGameSettings;
    GamePanel::CaptchaPrompt captchaPrompt;
    GamePanel::LoginPrompt loginPrompt;
    GamePanel::MarketOpener marketOpener;
};

// The program's window while an account plays: the game panel in a tab sheet, the signed-in
// account, the menu, and the tray icon through which a minimised window comes back. It ends
// through the menu's exit entry, or through the close button once the user confirms.
class MainWindow final : public QMainWindow {
    Q_OBJECT

public:
    // account plays with session's login; config says what the close button does.
    MainWindow(Clock& clock, AccountRecord& account, PlatformSession& session,
               const AppConfig& config, MainWindowHooks hooks = {}, QWidget* parent = nullptr);
    // Stops the panel's engine before any of the window goes.
    ~MainWindow() override;
    Q_DISABLE_COPY_MOVE(MainWindow)

    GamePanel& panel() { return *panel_; }
    QSystemTrayIcon& tray() { return *tray_; }
    bool ended() const { return ended_; }

    // Ends the window at once, without the exit question, as the menu's exit entry does.
    void End();
    // Shows the account number and the account's current nick.
    void RefreshAccountLabels();
    // Whether minimising hides the window to the tray: only where the desktop shows one.
    bool TrayUsable() const;
    // Tests stand in for the desktop's tray.
    void SetTrayAvailability(std::function<bool()> available) {
        trayAvailable_ = std::move(available);
    }
    // Where the window's and the panel's notifications go; the tray's balloon until set.
    void SetNotifier(GamePanel::Notifier notifier);

Q_SIGNALS:
    void finished();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void CreateWidgets();
    void CreateMenu();
    void CreateTray();
    void OnTrayActivated(QSystemTrayIcon::ActivationReason reason);
    void OpenGameSettings();
    void OpenEarnings();
    // The maker's home page in the user's browser; says so when no browser could be started.
    void OpenMakerHomePage();
    void Notify(const QString& title, const QString& message, QSystemTrayIcon::MessageIcon icon);

    Clock& clock_;
    AccountRecord& account_;
    PlatformSession& session_;
    const AppConfig& config_;
    MainWindowHooks hooks_;
    QTabWidget* tabSheet_ = nullptr;
    GamePanel* panel_ = nullptr;
    QLabel* qqNumberText_ = nullptr;
    QLabel* nickText_ = nullptr;
    QSystemTrayIcon* tray_ = nullptr;
    QMenu* trayMenu_ = nullptr;
    QAction* exitAction_ = nullptr;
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
