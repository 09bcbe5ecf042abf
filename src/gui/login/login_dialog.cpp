#include "gui/login/login_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/earnings_history.h"
#include "gui/common/general_settings_dialog.h"
#include "gui/common/gui_caller.h"
#include "gui/common/link_label.h"
#include "gui/common/message_box.h"
#include "gui/common/widget_setup.h"
#include "gui/login/captcha_image.h"
#include "gui/login/login_worker.h"
#include "login/sign_in.h"
#include "settings/account_list.h"
#include "settings/account_lock.h"
#include "settings/account_record.h"
#include "settings/app_config.h"

namespace kelvarin::gui {

namespace {

// An account number as a person types it: decimal digits without a leading zero, within the
// range of account numbers.
bool IsAccountNumber(const std::string& text) {
    if (text.empty() || text.size() > 10 || text[0] == '0') {
        return false;
    }
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value <= std::numeric_limits<std::uint32_t>::max();
}

// The account text read as a decimal number: its leading digits, 0 when there are none or
// when they do not fit an account number.
std::uint32_t AccountNumber(const std::string& text) {
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            break;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > std::numeric_limits<std::uint32_t>::max()) {
            return 0;
        }
    }
    return static_cast<std::uint32_t>(value);
}

QLabel* Link(const QString& text, const QString& name) {
    return Named(new LinkLabel(text), name, text);
}

}  // namespace

LoginDialog::LoginDialog(std::filesystem::path folder, AlertSound& sound, AccountRecord& account,
                         AppConfig& config, PlatformSession& session, QWidget* parent)
    : LoginDialog(std::move(folder), sound, account, config, session, LoginDialogOptions{},
                  parent) {}

LoginDialog::LoginDialog(std::filesystem::path folder, AlertSound& sound, AccountRecord& account,
                         AppConfig& config, PlatformSession& session, LoginDialogOptions options,
                         QWidget* parent)
    : QDialog(parent),
      folder_(std::move(folder)),
      options_(std::move(options)),
      account_(account),
      config_(config),
      session_(session),
      sound_(sound),
      openSettings_([this](QWidget* owner) {
          GeneralSettingsDialog settings(folder_, sound_, config_, owner);
          settings.exec();
      }),
      caller_(std::make_unique<GuiCaller>()) {
    CreateWidgets();
    ConnectWidgets();
    Initialise();
}

LoginDialog::~LoginDialog() {
    StopWorker();
}

void LoginDialog::CreateWidgets() {
    setObjectName(QStringLiteral("LoginDialog"));
    setWindowTitle(options_.addingAccount ? QString::fromUtf8(kAddAccountTitle)
                                          : QStringLiteral("登录"));
    PaintOnWhite(*this);

    accountBox_ = new QComboBox;
    accountBox_->setObjectName(QStringLiteral("accountBox"));
    accountBox_->setAccessibleName(QStringLiteral("QQ号码"));
    accountBox_->setEditable(true);
    accountBox_->setInsertPolicy(QComboBox::NoInsert);
    // A plain list: an inline completion would take the first Enter for itself.
    accountBox_->setCompleter(nullptr);
    accountBox_->setMinimumWidth(160);
    forgetLink_ = Link(QStringLiteral("忘了我"), QStringLiteral("forgetLink"));

    passwordEdit_ = new QLineEdit;
    passwordEdit_->setObjectName(QStringLiteral("passwordEdit"));
    passwordEdit_->setAccessibleName(QStringLiteral("密码"));
    passwordEdit_->setEchoMode(QLineEdit::Password);
    rememberBox_ = new QCheckBox(QStringLiteral("记住密码"));
    rememberBox_->setObjectName(QStringLiteral("rememberBox"));
    rememberBox_->setAccessibleName(rememberBox_->text());

    captchaEdit_ = new QLineEdit;
    captchaEdit_->setObjectName(QStringLiteral("captchaEdit"));
    captchaEdit_->setAccessibleName(QStringLiteral("验证码"));
    imageBox_ = NewCaptchaImageBox();
    moreLink_ = Link(QStringLiteral("换一张"), QStringLiteral("moreLink"));

    // Hidden with its label while no captcha is needed, rather than left as an empty row.
    captchaRow_ = new QWidget;
    captchaRow_->setObjectName(QStringLiteral("captchaRow"));
    captchaRow_->setAccessibleName(QStringLiteral("验证码"));
    auto* captchaLayout = new QHBoxLayout(captchaRow_);
    captchaLayout->setContentsMargins(0, 0, 0, 0);
    captchaLayout->addWidget(captchaEdit_, 1);
    captchaLayout->addWidget(imageBox_);
    captchaLayout->addWidget(moreLink_);
    captchaLabel_ = new QLabel(QStringLiteral("验证码:"));
    captchaLabel_->setObjectName(QStringLiteral("captchaLabel"));

    auto* accountGroup = new QGroupBox;
    accountGroup->setObjectName(QStringLiteral("accountGroup"));
    auto* grid = new QGridLayout(accountGroup);
    grid->addWidget(new QLabel(QStringLiteral("QQ号码:")), 0, 0);
    grid->addWidget(accountBox_, 0, 1);
    grid->addWidget(forgetLink_, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("密码:")), 1, 0);
    grid->addWidget(passwordEdit_, 1, 1);
    grid->addWidget(rememberBox_, 1, 2);
    grid->addWidget(captchaLabel_, 2, 0);
    grid->addWidget(captchaRow_, 2, 1, 1, 2);
    // As wide as with the captcha row open, so that the window keeps its width when the
    // row comes and goes.
    accountGroup->setMinimumWidth(accountGroup->sizeHint().width());

    loginToBox_ = new QCheckBox(QStringLiteral("QQ停车位"));
    loginToBox_->setObjectName(QStringLiteral("loginToBox"));
    loginToBox_->setAccessibleName(loginToBox_->text());
    loginToGroup_ = new QGroupBox(QStringLiteral("登录到:"));
    loginToGroup_->setObjectName(QStringLiteral("loginToGroup"));
    auto* loginToLayout = new QHBoxLayout(loginToGroup_);
    loginToLayout->addWidget(loginToBox_);
    startNowBox_ = new QCheckBox(QStringLiteral("登录后立即开始"));
    startNowBox_->setObjectName(QStringLiteral("startNowBox"));
    startNowBox_->setAccessibleName(startNowBox_->text());
    startNowBox_->setChecked(true);

    settingsButton_ = new QPushButton(QStringLiteral("设置..."));
    settingsButton_->setObjectName(QStringLiteral("settingsButton"));
    settingsButton_->setAccessibleName(QStringLiteral("设置"));
    settingsButton_->setAutoDefault(false);
    loginButton_ = new QPushButton(QStringLiteral("登录"));
    loginButton_->setObjectName(QStringLiteral("loginButton"));
    loginButton_->setAccessibleName(loginButton_->text());
    loginButton_->setDefault(true);

    auto* options = new QHBoxLayout;
    options->addWidget(loginToGroup_);
    options->addWidget(startNowBox_);
    options->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(settingsButton_);
    buttons->addStretch();
    buttons->addWidget(loginButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(accountGroup);
    layout->addLayout(options);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The way everyone signs in: account, Tab, password, Enter; the links come last.
    QWidget* const order[] = {accountBox_,  passwordEdit_,   rememberBox_, captchaEdit_, moreLink_,
                              startNowBox_, settingsButton_, loginButton_, forgetLink_};
    for (size_t i = 1; i < std::size(order); ++i) {
        setTabOrder(order[i - 1], order[i]);
    }
}

void LoginDialog::ConnectWidgets() {
    accountBox_->installEventFilter(this);
    passwordEdit_->installEventFilter(this);
    connect(accountBox_->lineEdit(), &QLineEdit::textEdited, this, [this] { AccountEdited(); });
    connect(passwordEdit_, &QLineEdit::textEdited, this,
            [this](const QString& text) { PasswordEdited(text); });
    connect(accountBox_, &QComboBox::activated, this, [this] { AccountChanged(); });
    connect(forgetLink_, &QLabel::linkActivated, this, [this] { ForgetAccount(); });
    connect(moreLink_, &QLabel::linkActivated, this, [this] { AnotherImage(); });
    connect(rememberBox_, &QCheckBox::clicked, this, [this](bool checked) {
        account_.Update([&](AccountSettings& account) { account.saveHash = checked; });
    });
    connect(settingsButton_, &QPushButton::clicked, this, [this] { openSettings_(this); });
    connect(loginButton_, &QPushButton::clicked, this, [this] { Login(); });
}

bool LoginDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == accountBox_ && event->type() == QEvent::FocusOut &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
        AccountChanged();
    }
    if (watched == passwordEdit_ && !passwordHash_.isEmpty()) {
        if (event->type() == QEvent::FocusIn) {
            // After the click that gave the focus has placed the cursor.
            QTimer::singleShot(0, passwordEdit_, [this] {
                if (!passwordHash_.isEmpty() && passwordEdit_->hasFocus()) {
                    passwordEdit_->selectAll();
                }
            });
        } else if (event->type() == QEvent::KeyPress &&
                   PasswordKey(*static_cast<QKeyEvent*>(event))) {
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool LoginDialog::PasswordKey(const QKeyEvent& key) {
    const bool erases =
        key.key() == Qt::Key_Backspace || key.key() == Qt::Key_Delete ||
        key.matches(QKeySequence::Cut) || key.matches(QKeySequence::DeleteStartOfWord) ||
        key.matches(QKeySequence::DeleteEndOfWord) || key.matches(QKeySequence::DeleteEndOfLine);
    const bool types = !key.text().isEmpty() && key.text().at(0).isPrint();
    if (!erases && !types && !key.matches(QKeySequence::Paste)) {
        return false;
    }
    // The hash is no password anybody typed: what the user types replaces it whole.
    passwordHash_.clear();
    passwordEdit_->clear();
    return erases;
}

void LoginDialog::PasswordEdited(const QString& text) {
    if (passwordHash_.isEmpty()) {
        return;
    }
    // Changed other than by a key (pasted with the mouse, an input method): keep what was
    // added to the hash, not the hash.
    const QString hash = std::exchange(passwordHash_, QString());
    if (text.startsWith(hash)) {
        passwordEdit_->setText(text.mid(hash.size()));
    } else if (text.endsWith(hash)) {
        passwordEdit_->setText(text.left(text.size() - hash.size()));
    }
}

void LoginDialog::ShowPasswordHash(const QString& hash) {
    passwordEdit_->setText(hash);
    passwordHash_ = hash;
}

void LoginDialog::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        RequestLogin();
        return;
    }
    QDialog::keyPressEvent(event);
}

void LoginDialog::done(int result) {
    if (result != Accepted && worker_) {
        worker_->Abandon();
    }
    QDialog::done(result);
}

void LoginDialog::Initialise() {
    loginButton_->setEnabled(false);
    loginToGroup_->setEnabled(false);
    loginToBox_->setEnabled(false);
    LoadAppConfig(folder_, config_);
    SelectAccountAtStart();
    accountBox_->setFocus();
    accountBox_->lineEdit()->selectAll();
    worker_ = std::make_unique<LoginWorker>(static_cast<LoginView&>(*this), session_);
    // Where the window's accounts are refused, nothing but an account it could sign in is
    // checked.
    const std::string chosen = AccountText();
    const bool checkable =
        !options_.playingHere || (IsAccountNumber(chosen) && !PlayingHere(chosen));
    if ((config_.defaultUin != 0 || options_.account != 0) && checkable) {
        PostToWorker(LoginMessage::CheckAccount);
    }
    ShowCaptchaRow(false);
}

void LoginDialog::SelectAccountAtStart() {
    std::vector<std::string> accounts;
    EnumerateAccounts(folder_, accounts);
    for (const auto& account : accounts) {
        accountBox_->addItem(QString::fromStdString(account));
    }
    const int chosen = AccountAtStart();
    if (chosen >= 0) {
        accountBox_->setCurrentIndex(chosen);
    } else if (options_.account != 0) {
        // An account without a file of its own: as if typed.
        accountBox_->setCurrentIndex(-1);
        accountBox_->setEditText(QString::number(options_.account));
    } else {
        accountBox_->setCurrentIndex(-1);
        accountBox_->clearEditText();
        return;
    }
    const std::uint32_t uin = AccountNumber(AccountText());
    account_.Update([&](AccountSettings& account) {
        ResetAccount(account);
        account.uin = uin;
    });
    LoadAccount(account_, folder_);
    RefreshBoxes();
}

int LoginDialog::AccountAtStart() const {
    if (options_.account != 0) {
        return accountBox_->findText(QString::number(options_.account));
    }
    int chosen = -1;
    if (config_.defaultUin != 0) {
        // Exact text: 1234 must not pick 12345.
        chosen = accountBox_->findText(QString::number(config_.defaultUin));
    }
    if (chosen >= 0 && !PlayingHere(accountBox_->itemText(chosen).toStdString())) {
        return chosen;
    }
    for (int i = 0; i < accountBox_->count(); ++i) {
        if (!PlayingHere(accountBox_->itemText(i).toStdString())) {
            return i;
        }
    }
    return -1;
}

bool LoginDialog::PlayingHere(const std::string& account) const {
    return options_.playingHere && IsAccountNumber(account) &&
           options_.playingHere(AccountNumber(account));
}

void LoginDialog::ShowPlayingHere(const QString& caption) {
    ++playingMessages_;
    ShowMessage(this, QMessageBox::Warning, caption, QString::fromUtf8(kPlayingHereMessage));
    accountBox_->setFocus();
    accountBox_->lineEdit()->selectAll();
}

void LoginDialog::AccountChanged() {
    const std::string account = AccountText();
    const bool valid = IsAccountNumber(account);
    const bool playing = PlayingHere(account);
    account_.Update([&](AccountSettings& settings) {
        ResetAccount(settings);
        settings.uin = valid ? AccountNumber(account) : 0;
    });
    if (valid && !playing) {
        LoadAccount(account_, folder_);
    }
    RefreshBoxes();
    if (!valid || playing) {
        // Nothing to check: the button waits for a number the platform could know, and
        // that this window does not play yet.
        lastQueried_.clear();
        loginWhenChecked_ = false;
        loginButton_->setEnabled(false);
        if (playing && account != playingShown_) {
            playingShown_ = account;
            // Told once the change of focus that brought it here is over, unless Enter has
            // told it meanwhile.
            QTimer::singleShot(0, this, [this, account, shown = playingMessages_] {
                if (shown == playingMessages_ && AccountText() == account) {
                    ShowPlayingHere(QStringLiteral("登录失败"));
                }
            });
        }
        return;
    }
    playingShown_.clear();
    if (account != lastQueried_) {
        captchaEdit_->clear();
        PostToWorker(LoginMessage::CheckAccount);
    }
}

void LoginDialog::AccountEdited() {
    // A login must not go out for another account than the one checked.
    const std::string account = AccountText();
    loginButton_->setEnabled(checksUnderWay_ == 0 && !lastQueried_.empty() &&
                             account == lastQueried_);
}

void LoginDialog::RefreshBoxes() {
    const AccountSettings account = account_.Snapshot();
    if (account.saveHash) {
        ShowPasswordHash(QString::fromStdString(account.hashs));
        rememberBox_->setChecked(true);
    }
    loginToBox_->setChecked(account.loginTrellvox);
}

void LoginDialog::ShowBadAccount() {
    ShowMessage(this, QMessageBox::Warning, QStringLiteral("登录失败"),
                QStringLiteral("请输入正确的QQ号码。"));
    accountBox_->setFocus();
    accountBox_->lineEdit()->selectAll();
}

void LoginDialog::ForgetAccount() {
    const std::string account = AccountText();
    if (!IsAccountNumber(account)) {
        return;
    }
    const std::uint32_t uin = AccountNumber(account);
    const QString number = QString::fromStdString(account);
    if (PlayingHere(account)) {
        ShowPlayingHere(QStringLiteral("忘了我"));
        return;
    }
    const bool ownClaim = accountLock_ && accountUin_ == uin;
    if (!ownClaim && std::filesystem::exists(folder_ / (std::to_string(uin) + ".lock")) &&
        AccountLock(folder_, uin).busy()) {
        ShowMessage(this, QMessageBox::Warning, QStringLiteral("忘了我"),
                    QStringLiteral("QQ号码 %1 正由另一个程序使用，请先退出那个程序。").arg(number));
        return;
    }
    if (!AskYesNo(
            this, QMessageBox::Question, QStringLiteral("忘了我"),
            QStringLiteral("确定要忘记QQ号码 %1 吗？\n它保存的密码、设置和收益记录都将被删除。")
                .arg(number))) {
        return;
    }
    if (ownClaim) {
        accountLock_.reset();  // the claim file itself stays: another program may want it
    }
    std::error_code ignored;
    std::filesystem::remove(AccountFile(folder_, uin), ignored);
    std::filesystem::remove(EarningsHistoryFile(folder_, uin), ignored);
    RecordAccountStopped(folder_, uin);  // with its hash gone it could not come back
    const int forgotten = accountBox_->findText(number);
    if (forgotten >= 0) {
        accountBox_->removeItem(forgotten);
    }
    if (accountBox_->count() > 0) {
        accountBox_->setCurrentIndex(0);
    } else {
        accountBox_->setCurrentIndex(-1);
        accountBox_->clearEditText();
    }
    AccountChanged();
    if (IsAccountNumber(AccountText())) {
        lastQueried_.clear();
        PostToWorker(LoginMessage::CheckAccount);
    }
}

void LoginDialog::RequestLogin() {
    const std::string account = AccountText();
    if (!IsAccountNumber(account)) {
        ShowBadAccount();
        return;
    }
    if (PlayingHere(account)) {
        playingShown_ = account;
        ShowPlayingHere(QStringLiteral("登录失败"));
        return;
    }
    if (account != lastQueried_ && account != checking_) {
        AccountChanged();  // as leaving the box would
    }
    if (checksUnderWay_ > 0) {
        loginWhenChecked_ = true;
        return;
    }
    if (loginButton_->isEnabled()) {
        Login();
    }
}

void LoginDialog::Login() {
    if (!IsAccountNumber(AccountText())) {
        ShowBadAccount();
        return;
    }
    if (!captchaRow_->isHidden() && captchaEdit_->text().isEmpty()) {
        // Said here rather than by the platform: its answer would be followed by a fresh
        // check and another picture, while the one on the screen is still good.
        ShowMessage(this, QMessageBox::Warning, QStringLiteral("登录失败"),
                    QString::fromUtf8(LoginFailureMessage(SignInResult::kCaptchaEmpty)));
        captchaEdit_->setFocus();
        return;
    }
    const std::uint32_t uin = account_.Snapshot().uin;
    // Asked again here: the window may have begun to play the account since it was checked.
    if (options_.playingHere && options_.playingHere(uin)) {
        ShowPlayingHere(QStringLiteral("登录失败"));
        return;
    }
    if (!accountLock_ || !accountLock_->held() || accountUin_ != uin) {
        accountLock_.reset();  // a claim on the account chosen before is given up first
        accountLock_.emplace(folder_, uin);
        accountUin_ = uin;
        if (!accountLock_->held()) {
            ShowMessage(this, QMessageBox::Warning, QStringLiteral("登录失败"),
                        QString::fromStdString(accountLock_->message()));
            accountLock_.reset();
            return;
        }
    }
    if (!options_.addingAccount) {
        config_.defaultUin = uin;
        SaveAppConfig(folder_, config_);
    }

    // The remembered hash goes out as it is. A typed password stays in the box as typed, so
    // that after a failed try it can be corrected rather than replaced; each try hashes it
    // again (see PasswordHashFor for a typed text as long as a hash).
    loginSecret_ =
        passwordHash_.isEmpty() ? passwordEdit_->text().toStdString() : passwordHash_.toStdString();
    loginVerifyCode_ = captchaEdit_->text().toStdString();
    PostToWorker(LoginMessage::Submit);
}

void LoginDialog::AnotherImage() {
    lastQueried_ = AccountText();
    captchaEdit_->clear();  // the answer was the old image's
    PostToWorker(LoginMessage::FetchCaptcha);
}

void LoginDialog::ShowCaptchaRow(bool open) {
    captchaLabel_->setVisible(open);
    captchaRow_->setVisible(open);
    captchaEdit_->setVisible(open);
    moreLink_->setVisible(open);
}

void LoginDialog::PostToWorker(LoginMessage message) {
    if (message == LoginMessage::CheckAccount) {
        // A login must never go out with the answer of a check still on its way.
        if (loginButton_->hasFocus()) {
            // Qt would hand the focus on to the next control, the account box, whose loss
            // of focus later reloads the account and empties a typed password.
            (captchaEdit_->isVisible() ? captchaEdit_ : passwordEdit_)->setFocus();
        }
        loginButton_->setEnabled(false);
        checking_ = AccountText();
        if (worker_ && PostWithTexts(message)) {
            ++checksUnderWay_;
        }
        return;
    }
    if (worker_) {
        PostWithTexts(message);
    }
}

bool LoginDialog::PostWithTexts(LoginMessage message) {
    Texts texts;
    texts.account = AccountText();
    texts.secret = loginSecret_;
    texts.captchaText = captchaEdit_->text().toStdString();
    texts.checkCode = checkCode_;
    texts.uinBytes = uinBytes_;
    std::lock_guard lock(textsMutex_);
    texts_.push_back(std::move(texts));
    if (!worker_->Post(message)) {
        texts_.pop_back();
        return false;
    }
    return true;
}

void LoginDialog::StopWorker() {
    if (!worker_) {
        return;
    }
    finishing_ = true;
    // The worker never waits for this window: what it still hands back is not acted on.
    worker_->Quit();
    worker_->Join();
    worker_.reset();
}

void LoginDialog::FinishAfterSuccess() {
    StopWorker();
    accept();
}

std::string LoginDialog::AccountText() const {
    return accountBox_->currentText().toStdString();
}

LoginView::Texts LoginDialog::TakeTexts() {
    std::lock_guard lock(textsMutex_);
    if (texts_.empty()) {
        return {};
    }
    Texts texts = std::move(texts_.front());
    texts_.pop_front();
    return texts;
}

void LoginDialog::OnCheckResult(const std::string& checkCode, const std::string& uinBytes) {
    caller_->Post([this, checkCode, uinBytes] { CheckResultHere(checkCode, uinBytes); });
}

void LoginDialog::OnCaptchaImage(const std::string& bytes) {
    caller_->Post([this, bytes] {
        const QImage image = DecodeCaptchaImage(bytes);
        if (image.isNull()) {
            imageBox_->clear();
        } else {
            imageBox_->setPixmap(QPixmap::fromImage(image));
        }
    });
}

void LoginDialog::OnLoginResult(const SignInAttempt& attempt, const std::string& reason) {
    caller_->Post([this, attempt, reason] { LoginResultHere(attempt, reason); });
}

void LoginDialog::CheckResultHere(const std::string& checkCode, const std::string& uinBytes) {
    if (finishing_) {
        return;
    }
    checksUnderWay_ = std::max(0, checksUnderWay_ - 1);
    checkCode_ = checkCode;
    uinBytes_ = uinBytes;
    lastQueried_ = AccountText();
    const bool needsCaptcha = NamesCaptchaType(checkCode);
    if (needsCaptcha) {
        ShowCaptchaRow(true);
        captchaEdit_->clear();  // a new image is on its way: an answer typed before is stale
        PostToWorker(LoginMessage::FetchCaptcha);
    } else {
        ShowCaptchaRow(false);
        imageBox_->clear();
        // The check's short code is the verify code itself.
        captchaEdit_->setText(QString::fromStdString(checkCode));
    }
    loginButton_->setEnabled(IsAccountNumber(lastQueried_));
    if (checksUnderWay_ > 0 || !std::exchange(loginWhenChecked_, false)) {
        return;
    }
    if (needsCaptcha) {
        captchaEdit_->setFocus();  // the Enter waits for the answer
    } else if (loginButton_->isEnabled()) {
        Login();
    }
}

void LoginDialog::LoginResultHere(const SignInAttempt& attempt, const std::string& reason) {
    if (finishing_) {
        return;
    }
    lastQueried_.clear();
    const SignInResult result = attempt.result;
    if (result == SignInResult::kSignedIn) {
        // The sign-in has taken the login's token for every request from now on.
        {
            auto account = account_.Lock();
            if (account->saveHash) {
                account->hashs = attempt.passwordHash;
                SaveAccount(account, folder_);
            }
            account->startNow = startNowBox_->isChecked();
        }
        finishing_ = true;
        QTimer::singleShot(0, this, [this] { FinishAfterSuccess(); });
        return;
    }
    // No answer at all is reported like any other failure, with what the transfer said on a
    // line of its own, and a fresh check after it.
    QString message = QString::fromUtf8(LoginFailureMessage(result));
    if (!reason.empty()) {
        message += QLatin1Char('\n') + QString::fromStdString(reason);
    }
    ShowMessage(this, QMessageBox::Warning, QStringLiteral("登录失败"), message);
    PostToWorker(LoginMessage::CheckAccount);
    if (result == SignInResult::kWrongPassword) {
        // Refused: it is typed again from the start, a refused remembered hash as well.
        passwordHash_.clear();
        passwordEdit_->clear();
        passwordEdit_->setFocus();
    } else if ((result == SignInResult::kWrongCaptcha || result == SignInResult::kCaptchaEmpty) &&
               captchaRow_->isVisible()) {
        captchaEdit_->setFocus();
    }
}

}  // namespace kelvarin::gui
