#pragma once

#include <QDialog>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "gui/login/login_view.h"
#include "gui/login/login_worker.h"
#include "login/platform_login.h"
#include "settings/account_lock.h"
#include "settings/account_record.h"
#include "settings/app_config.h"
#include "transport/platform_session.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QKeyEvent;
class QPushButton;

namespace kelvarin::gui {

class AlertSound;
class GuiCaller;

// How a login dialog is opened, when not as the program's first window.
struct LoginDialogOptions {
    // The account to open on, as if picked in the account box, instead of the last one used
    // (0: the last one used). For an account that was to come back by itself and needs a
    // person.
    std::uint32_t account = 0;
    // True for an account the window already plays: it is refused before any request, and
    // the dialog does not open on it.
    std::function<bool(std::uint32_t uin)> playingHere;
    // Opened to add an account to a running window: titled so, and the account signed in is
    // not made the next start's default (the window's first account stays it).
    bool addingAccount = false;
};

// The program's first window: the user picks or types a QQ account, gives the password (or
// keeps the remembered hash of it), answers a captcha when the platform asks for one, and
// signs in. Every request runs on the dialog's login worker. It ends with OK only after a
// successful login; account then holds the signed-in account and its startNow choice, and
// session the login that the game's requests carry. The application options are read into
// config at the start, and the chosen account is kept there as the next start's default
// (unless the dialog adds an account).
class LoginDialog final : public QDialog, private LoginView {
    Q_OBJECT

public:
    static constexpr const char* kAddAccountTitle = "添加账号";
    static constexpr const char* kPlayingHereMessage = "该账号已在本窗口中挂机。";

    LoginDialog(std::filesystem::path folder, AlertSound& sound, AccountRecord& account,
                AppConfig& config, PlatformSession& session, QWidget* parent = nullptr);
    LoginDialog(std::filesystem::path folder, AlertSound& sound, AccountRecord& account,
                AppConfig& config, PlatformSession& session, LoginDialogOptions options,
                QWidget* parent = nullptr);
    ~LoginDialog() override;
    Q_DISABLE_COPY_MOVE(LoginDialog)

    // The general options dialog of the "设置..." button; tests replace it.
    using SettingsOpener = std::function<void(QWidget* parent)>;
    void SetSettingsOpener(SettingsOpener opener) { openSettings_ = std::move(opener); }

    // After a successful login: the claim on the signed-in account, which the program keeps
    // for as long as it plays that account.
    std::optional<AccountLock> TakeAccountLock() { return std::exchange(accountLock_, {}); }

    // Ending without a login abandons the worker's requests: the program ends at once.
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Enter wherever no button has the focus: sign in, once the account has been checked.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void CreateWidgets();
    void ConnectWidgets();
    void Initialise();

    void SelectAccountAtStart();
    // The account box's entry to open on, -1 for none: the chosen account when one was
    // chosen, else the default one, else the first listed, passing over those the window
    // plays.
    int AccountAtStart() const;
    bool PlayingHere(const std::string& account) const;
    void ShowPlayingHere(const QString& caption);
    void AccountChanged();
    void RefreshBoxes();
    void ForgetAccount();
    void RequestLogin();
    void Login();
    void AccountEdited();
    // Shows the remembered password hash in the password box; the login takes it from
    // passwordHash_, never from the box's text.
    void ShowPasswordHash(const QString& hash);
    // The password box's key filter: the first key that edits a hash replaces it whole.
    bool PasswordKey(const QKeyEvent& key);
    void PasswordEdited(const QString& text);
    void ShowBadAccount();
    void AnotherImage();
    void ShowCaptchaRow(bool open);
    void PostToWorker(LoginMessage message);
    // Queues the message with the texts it is to use; false when the worker takes no more.
    bool PostWithTexts(LoginMessage message);
    // Lets the worker finish what it was asked and ends it; what it hands back after that is
    // not acted on.
    void StopWorker();
    void FinishAfterSuccess();

    // The worker's side, carried to this dialog's thread.
    Texts TakeTexts() override;
    void OnCheckResult(const std::string& checkCode, const std::string& uinBytes) override;
    void OnCaptchaImage(const std::string& bytes) override;
    void OnLoginResult(const SignInAttempt& attempt, const std::string& reason) override;
    void CheckResultHere(const std::string& checkCode, const std::string& uinBytes);
    void LoginResultHere(const SignInAttempt& attempt, const std::string& reason);

    std::string AccountText() const;

    const std::filesystem::path folder_;
    const LoginDialogOptions options_;
    AccountRecord& account_;
    AppConfig& config_;
    PlatformSession& session_;
    AlertSound& sound_;
    SettingsOpener openSettings_;
    // Taken before the login goes out, so that a second program never signs in to an
    // account that one is already playing, nor saves its record over the other's.
    std::optional<AccountLock> accountLock_;
    std::uint32_t accountUin_ = 0;

    QComboBox* accountBox_ = nullptr;
    QLabel* forgetLink_ = nullptr;
    QLineEdit* passwordEdit_ = nullptr;
    QCheckBox* rememberBox_ = nullptr;
    QLabel* captchaLabel_ = nullptr;
    QWidget* captchaRow_ = nullptr;
    QLineEdit* captchaEdit_ = nullptr;
    QLabel* imageBox_ = nullptr;
    QLabel* moreLink_ = nullptr;
    QGroupBox* loginToGroup_ = nullptr;
    QCheckBox* loginToBox_ = nullptr;
    QCheckBox* startNowBox_ = nullptr;
    QPushButton* settingsButton_ = nullptr;
    QPushButton* loginButton_ = nullptr;

    // What the login under way was asked with: the typed password or the remembered hash,
    // and the verify code.
    std::string loginSecret_;
    std::string loginVerifyCode_;
    std::string checkCode_;
    std::string uinBytes_;
    std::string lastQueried_;
    std::string checking_;           // the account text of the last check asked for
    int checksUnderWay_ = 0;         // asked for and not yet answered
    bool loginWhenChecked_ = false;  // Enter came while a check was under way
    QString passwordHash_;           // the remembered hash, while the password box shows it
    bool finishing_ = false;         // a login succeeded: later results are not acted on
    std::string playingShown_;       // the account text last refused as playing here
    int playingMessages_ = 0;        // how many times that refusal has been shown
    // The texts as they stood when each message still queued for the worker was posted,
    // oldest first: the worker takes one per message.
    std::mutex textsMutex_;
    std::deque<Texts> texts_;

    // Declared last: the worker ends before the caller that carries its results goes.
    std::unique_ptr<GuiCaller> caller_;
    std::unique_ptr<LoginWorker> worker_;
};

}  // namespace kelvarin::gui
