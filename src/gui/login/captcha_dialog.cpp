/*
 * Shows a captcha picture, takes the typed answer and counts down while nobody responds. The
 * constructor starts a fetch, and the bytes travel from the fetcher's thread through the GuiCaller
 * to ShowImage, so the picture can arrive well after the window has opened. The one-second timer
 * drives Tick, which measures the time since openedAt_ on the given clock and picks the unattended
 * ending from the options. The dialog closes by accept() with answer_ filled, or by reject() with
 * answer_ still empty.
 */
#include "gui/login/captcha_dialog.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

#include "base/unicode.h"
#include "gui/common/alert_sound.h"
#include "gui/common/gui_caller.h"
#include "gui/common/link_label.h"
#include "gui/common/message_box.h"
#include "gui/common/power_off.h"
#include "gui/common/widget_setup.h"
#include "gui/login/captcha_fetcher.h"
#include "gui/login/captcha_image.h"
#include "settings/app_config.h"

namespace kelvarin::gui {

namespace {

constexpr std::int64_t kExitAfterSeconds = 60;
constexpr std::int64_t kPowerOffAfterSeconds = 180;
constexpr std::int64_t kSoundEverySeconds = 5;
constexpr size_t kShortestAnswer = 4;

}  // namespace

CaptchaDialog::CaptchaDialog(std::string account, std::string captchaType,
                             std::filesystem::path folder, AlertSound& sound, PowerOff& powerOff,
                             Clock& clock, const AppConfig& config, PlatformSession& session,
                             QWidget* parent)
    : QDialog(parent),
      account_(std::move(account)),
      captchaType_(std::move(captchaType)),
      folder_(std::move(folder)),
      sound_(sound),
      powerOff_(powerOff),
      clock_(clock),
      config_(config),
      caller_(std::make_unique<GuiCaller>()) {
    // The callback runs on the fetcher's thread, so it touches no widget and only posts the bytes
    // on. The raw pointer stays good because the destructor ends that thread while caller_ still
    // exists.
    GuiCaller* caller = caller_.get();
    fetcher_ = std::make_unique<CaptchaFetcher>(session, [this, caller](std::string bytes) {
        caller->Post([this, bytes = std::move(bytes)] { ShowImage(DecodeCaptchaImage(bytes)); });
    });
    CreateWidgets();
    ConnectWidgets();
    // The first tick replaces this title when autoShutdown or autoExit is on.
    setWindowTitle(captchaType_.empty() ? QStringLiteral("请输入验证码继续")
                                        : QStringLiteral("请输入验证码重新登录"));
    answerEdit_->setFocus();
    FetchImage();
    if (config_.playSound) {
        PlayAlert();
    }
    // Tick subtracts this start time instead of counting timeouts, so late timer events do not
    // stretch the limits: opened at 1000, a tick at 1012 sees 12 seconds.
    openedAt_ = clock_.NowSeconds();
    countdown_->start(1000);
}

CaptchaDialog::~CaptchaDialog() {
    // Resetting the fetcher abandons a fetch under way and joins its thread, so no callback can
    // reach this object while its members are being destroyed.
    countdown_->stop();
    fetcher_.reset();
}

void CaptchaDialog::CreateWidgets() {
    setObjectName(QStringLiteral("CaptchaDialog"));
    PaintOnWhite(*this);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);

    answerEdit_ = new QLineEdit;
    answerEdit_->setObjectName(QStringLiteral("answerEdit"));
    answerEdit_->setAccessibleName(QStringLiteral("验证码"));
    imageBox_ = NewCaptchaImageBox();
    moreLink_ = Named(new LinkLabel(QStringLiteral("换一张")), QStringLiteral("moreLink"),
                      QStringLiteral("换一张"));
    okButton_ = new QPushButton(QStringLiteral("确定"));
    okButton_->setObjectName(QStringLiteral("okButton"));
    okButton_->setAccessibleName(okButton_->text());
    okButton_->setDefault(true);
    exitButton_ = new QPushButton(QStringLiteral("退出"));
    exitButton_->setObjectName(QStringLiteral("exitButton"));
    exitButton_->setAccessibleName(exitButton_->text());
    // An auto-default button would become the default on gaining the focus, and Enter would then
    // leave the prompt instead of submitting the answer.
    exitButton_->setAutoDefault(false);
    countdown_ = new QTimer(this);
    countdown_->setObjectName(QStringLiteral("countdown"));

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("验证码:")));
    row->addWidget(answerEdit_);
    row->addWidget(imageBox_);
    row->addWidget(moreLink_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okButton_);
    buttons->addWidget(exitButton_);
    // The widgets were made without a parent; adding the rows to the dialog's own layout makes
    // them its children, which it deletes.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(buttons);
    // The window follows the layout's size hint, so it refits itself when EndOnlyThisAccount
    // changes the button's text.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void CaptchaDialog::ConnectWidgets() {
    connect(okButton_, &QPushButton::clicked, this, [this] { Accept(); });
    connect(exitButton_, &QPushButton::clicked, this, [this] { Leave(); });
    connect(moreLink_, &QLabel::linkActivated, this, [this] { FetchImage(); });
    connect(countdown_, &QTimer::timeout, this, [this] { Tick(); });
    // Escape and the close box end the dialog through reject(): the same as "退出".
    connect(this, &QDialog::rejected, countdown_, &QTimer::stop);
}

void CaptchaDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only the first showing places the window; a later one leaves it where the user has moved it.
    if (shown_) {
        return;
    }
    shown_ = true;
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->geometry();
        // The screen's own origin is added so that the window lands on the right monitor: on one
        // starting at x 1920 and 1920 wide, a 400 wide dialog goes to 1920 + 760 = 2680.
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
    raise();
    activateWindow();
}

void CaptchaDialog::FetchImage() {
    fetcher_->Fetch(account_, captchaType_);
}

void CaptchaDialog::ShowImage(const QImage& image) {
    // A failed fetch arrives as empty bytes and decodes to a null image; clearing the box keeps
    // the previous picture from passing for the new one.
    if (image.isNull()) {
        imageBox_->clear();
    } else {
        imageBox_->setPixmap(QPixmap::fromImage(image));
    }
}

void CaptchaDialog::Accept() {
    const std::string answer = answerEdit_->text().toStdString();
    // The length is taken in characters, not bytes. "abc" is refused and the dialog stays open
    // with answer_ untouched; "abcd" passes.
    if (Utf8Length(answer) < kShortestAnswer) {
        // The countdown goes on meanwhile.
        ShowMessage(this, QMessageBox::NoIcon, QStringLiteral("提示"),
                    QStringLiteral("请输入正确的验证码！"));
        return;
    }
    answer_ = answer;
    // The timer is stopped here because the rejected signal, which stops it on the other ways out,
    // is not sent by accept().
    countdown_->stop();
    accept();
}

void CaptchaDialog::EndOnlyThisAccount() {
    // Only the wording changes: leaving still ends in reject(), and it is for the opener to give
    // that result its narrower meaning.
    endsOnlyThisAccount_ = true;
    exitButton_->setText(QStringLiteral("取消"));
    exitButton_->setAccessibleName(exitButton_->text());
}

void CaptchaDialog::Leave() {
    reject();
}

void CaptchaDialog::Tick() {
    const std::int64_t elapsed = clock_.NowSeconds() - openedAt_;
    // Powering off takes precedence: with both options on, the 60 second exit is never reached.
    // With neither, the title stays and the prompt waits for as long as it takes. At 45 seconds
    // under autoExit the title shows 15, and the sound plays as 45 is a multiple of 5.
    if (config_.autoShutdown) {
        setWindowTitle(QStringLiteral("【%1】秒后自动关机").arg(kPowerOffAfterSeconds - elapsed));
        if (elapsed >= kPowerOffAfterSeconds) {
            // Asked again each second until the machine goes down.
            powerOff_.Request();
        }
    } else if (config_.autoExit) {
        setWindowTitle((endsOnlyThisAccount_ ? QStringLiteral("【%1】秒后自动取消")
                                             : QStringLiteral("【%1】秒后自动退出程序"))
                           .arg(kExitAfterSeconds - elapsed));
        // Compared with >= because a delayed tick may step over the exact second.
        if (elapsed >= kExitAfterSeconds) {
            // A refused answer's box still open would keep this window's loop, and with it the
            // program, waiting.
            CloseMessageBoxes(this);
            reject();
            // Without this return the tick at 60 seconds, a multiple of 5, would sound the alert
            // for a prompt already closed.
            return;
        }
    }
    if (elapsed % kSoundEverySeconds == 0 && config_.playSound) {
        PlayAlert();
    }
}

void CaptchaDialog::PlayAlert() {
    sound_.Play(AlertSoundFile(folder_, config_.soundPath));
}

}  // namespace kelvarin::gui
