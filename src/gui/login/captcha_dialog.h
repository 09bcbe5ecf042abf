#pragma once

#include <QDialog>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "base/clock.h"
#include "settings/app_config.h"
#include "transport/platform_session.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace kelvarin::gui {

class AlertSound;
class CaptchaFetcher;
class GuiCaller;
class PowerOff;

// Asks for a captcha while the program plays unattended: it comes to the front, shows the
// image, plays the alert sound at once and every five seconds, and, when nobody answers,
// leaves the program after a minute or powers the machine off after three, as the
// application options say. OK: answer() holds four characters or more. Any other end
// (the "退出" button, Escape, the close box, the exit countdown) is Rejected, and the opener
// then ends the program.
class CaptchaDialog final : public QDialog {
public:
    // The image comes from session's captcha host; config says what an unanswered prompt does.
    CaptchaDialog(std::string account, std::string captchaType, std::filesystem::path folder,
                  AlertSound& sound, PowerOff& powerOff, Clock& clock, const AppConfig& config,
                  PlatformSession& session, QWidget* parent = nullptr);
    ~CaptchaDialog() override;
    Q_DISABLE_COPY_MOVE(CaptchaDialog)

    const std::string& answer() const { return answer_; }

    // For a window of several accounts: leaving the prompt gives up this account's sign-in
    // only, and an unanswered prompt closes instead of leaving the program.
    void EndOnlyThisAccount();

    // The countdown's one-second step, reading the time from the clock (the timer calls it;
    // tests call it after moving a virtual clock).
    void Tick();
    // Fetches another image on the worker; the box shows it when it comes.
    void FetchImage();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void CreateWidgets();
    void ConnectWidgets();
    void Accept();
    void Leave();
    void PlayAlert();
    void ShowImage(const QImage& image);

    const std::string account_;
    const std::string captchaType_;
    const std::filesystem::path folder_;
    AlertSound& sound_;
    PowerOff& powerOff_;
    Clock& clock_;
    const AppConfig& config_;
    std::int64_t openedAt_ = 0;
    std::string answer_;
    bool shown_ = false;
    bool endsOnlyThisAccount_ = false;

    QLineEdit* answerEdit_ = nullptr;
    QLabel* imageBox_ = nullptr;
    QLabel* moreLink_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* exitButton_ = nullptr;
    QTimer* countdown_ = nullptr;

    // Declared last: the fetcher ends before the caller its images come through.
    std::unique_ptr<GuiCaller> caller_;
    std::unique_ptr<CaptchaFetcher> fetcher_;
};

}  // namespace kelvarin::gui
