/*
 * Runs the captcha prompt against a virtual clock, a recording sound player and a fake power-off,
 * so that minutes of countdown pass without waiting. Open builds and shows the dialog with the
 * chosen options; TickUntil then moves clock and dialog forward together until a given second or
 * until the dialog finishes. A spy on the finished signal tells the tests whether and how the
 * prompt ended. The elapsed seconds are not reset by Open, so a test has to open the prompt once
 * only.
 */
#include "gui/login/captcha_dialog.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "base/clock.h"
#include "fake_alert_sound.h"
#include "gui/common/message_box.h"
#include "gui/common/power_off.h"
#include "gui_test_support.h"
#include "settings/app_config.h"

namespace kelvarin::gui::test {
namespace {

// Counts the calls in place of turning the machine off, and returns true for each one.
class FakePowerOff final : public PowerOff {
public:
    bool Request() override {
        ++requests;
        return true;
    }
    int requests = 0;
};

class CaptchaDialogTest : public GuiSandboxTest {
protected:
    void TearDown() override {
        // Without this reset the dialog would live on through the base class's TearDown and go
        // only with the fixture's members.
        dialog_.reset();
        config_ = AppConfig{};
        GuiSandboxTest::TearDown();
    }

    CaptchaDialog& Open(bool playSound, bool autoExit, bool autoShutdown,
                        const std::string& captchaType = {}) {
        config_ = AppConfig{};
        config_.playSound = playSound;
        config_.autoExit = autoExit;
        config_.autoShutdown = autoShutdown;
        dialog_ = std::make_unique<CaptchaDialog>("10002", captchaType, folder(), sound_, powerOff_,
                                                  clock_, config_, session_);
        // Attached before show(), so a finish is counted from the moment the prompt is visible.
        finished_ = std::make_unique<QSignalSpy>(dialog_.get(), &QDialog::finished);
        dialog_->show();
        return *dialog_;
    }

    // Moves the clock one second at a time, ticking as the timer would, up to `seconds` after
    // the prompt opened.
    void TickUntil(int seconds) {
        // The limit is a point in time, not a duration: TickUntil(4) followed by TickUntil(5) adds
        // a single tick. A finished dialog gets no further ticks.
        while (elapsed_ < seconds && finished_->count() == 0) {
            clock_.Advance(std::chrono::seconds(1));
            ++elapsed_;
            dialog_->Tick();
        }
    }

    FakeAlertSound sound_;
    FakePowerOff powerOff_;
    VirtualClock clock_;
    int elapsed_ = 0;
    std::unique_ptr<CaptchaDialog> dialog_;
    std::unique_ptr<QSignalSpy> finished_;
};

TEST_F(CaptchaDialogTest, TheSoundPlaysAtOnceAndEveryFiveSeconds) {
    Open(true, false, false);
    ASSERT_EQ(sound_.played.size(), 1u);
    EXPECT_EQ(sound_.played[0], folder() / "dingdong.wav");
    TickUntil(4);
    EXPECT_EQ(sound_.played.size(), 1u);
    TickUntil(5);
    EXPECT_EQ(sound_.played.size(), 2u);
    TickUntil(10);
    EXPECT_EQ(sound_.played.size(), 3u);
    // Without a countdown the caption keeps its question.
    EXPECT_EQ(dialog_->windowTitle(), QStringLiteral("请输入验证码继续"));
    // 200 seconds lie past both the 60-second exit and the 180-second shutdown, so either one
    // running with its option off would show here.
    TickUntil(200);
    EXPECT_EQ(finished_->count(), 0);
    EXPECT_EQ(powerOff_.requests, 0);
}

TEST_F(CaptchaDialogTest, WithoutTheSoundOptionThePromptIsSilent) {
    Open(false, false, false, "ABCDEFGHIJKL");
    EXPECT_EQ(dialog_->windowTitle(), QStringLiteral("请输入验证码重新登录"));
    TickUntil(30);
    EXPECT_TRUE(sound_.played.empty());
}

TEST_F(CaptchaDialogTest, TheExitCountdownEndsThePromptAfterOneMinute) {
    Open(false, true, false);
    // The caption shows 60 minus the elapsed seconds: 59 after the first tick and 1 after the
    // 59th. The tick that reaches 60 finishes the prompt in place of showing a zero.
    TickUntil(1);
    EXPECT_EQ(dialog_->windowTitle(), QStringLiteral("【59】秒后自动退出程序"));
    TickUntil(59);
    EXPECT_EQ(dialog_->windowTitle(), QStringLiteral("【1】秒后自动退出程序"));
    EXPECT_EQ(finished_->count(), 0);
    TickUntil(60);
    ASSERT_EQ(finished_->count(), 1);
    EXPECT_EQ(finished_->first().first().toInt(), QDialog::Rejected);
    EXPECT_TRUE(dialog_->answer().empty());
}

TEST_F(CaptchaDialogTest, ARefusedAnswersBoxLeftOpenDoesNotHoldTheExitBack) {
    Open(false, true, false);
    SetMessageBoxHook({});  // a real box, which nobody closes
    bool boxShown = false;
    bool boxOpenAfterTheMinute = true;
    // Timers queue the work because exec() below blocks. The outer one fires in the dialog's loop
    // and opens the box; the inner one, queued before the click, fires in the loop of that box.
    QTimer::singleShot(0, dialog_.get(), [&] {
        QTimer::singleShot(0, dialog_.get(), [&] {  // runs inside the box's own loop
            for (const QMessageBox* box : dialog_->findChildren<QMessageBox*>()) {
                boxShown = boxShown || box->isVisible();
            }
            TickUntil(60);
            // The flag starts as true and is cleared only here, so the test also fails if this
            // lambda never runs.
            boxOpenAfterTheMinute = false;
            for (const QMessageBox* box : dialog_->findChildren<QMessageBox*>()) {
                boxOpenAfterTheMinute = boxOpenAfterTheMinute || box->isVisible();
            }
        });
        // A three-letter answer is refused with the box.
        Child<QLineEdit>(*dialog_, QStringLiteral("answerEdit")).setText(QStringLiteral("abc"));
        // This click returns only when the box's loop ends, so the sixty ticks above happen during
        // the call.
        Child<QPushButton>(*dialog_, QStringLiteral("okButton")).click();
    });
    // Should the box stay, the test fails rather than waiting for ever.
    QTimer::singleShot(5000, dialog_.get(), [&] { CloseMessageBoxes(dialog_.get()); });
    EXPECT_EQ(dialog_->exec(), QDialog::Rejected);
    EXPECT_TRUE(boxShown);
    EXPECT_FALSE(boxOpenAfterTheMinute);
}

TEST_F(CaptchaDialogTest, TheShutdownCountdownWinsAndAsksForThePowerOffEverySecond) {
    Open(false, true, true);
    TickUntil(1);
    EXPECT_EQ(dialog_->windowTitle(), QStringLiteral("【179】秒后自动关机"));
    TickUntil(90);
    EXPECT_EQ(finished_->count(), 0);  // the one-minute exit does not apply
    TickUntil(179);
    EXPECT_EQ(powerOff_.requests, 0);
    // Requests come at 180, 181 and 182 seconds, hence three in the end. The prompt stays open
    // meanwhile, and its caption runs on below zero: 180 - 182 = -2.
    TickUntil(180);
    EXPECT_EQ(powerOff_.requests, 1);
    TickUntil(182);
    EXPECT_EQ(powerOff_.requests, 3);
    EXPECT_EQ(dialog_->windowTitle(), QStringLiteral("【-2】秒后自动关机"));
}

TEST_F(CaptchaDialogTest, AnAnswerNeedsFourCharactersAndTheImageComesFromTheCaptchaHost) {
    Open(false, false, false, "ABCDEFGHIJKL");
    auto& image = Child<QLabel>(*dialog_, QStringLiteral("imageBox"));
    ASSERT_TRUE(WaitUntil([&] { return !image.pixmap().isNull(); }));

    auto& answer = Child<QLineEdit>(*dialog_, QStringLiteral("answerEdit"));
    answer.insert(QStringLiteral("验证码"));  // three characters, nine bytes
    // Counted in bytes, the text would pass a minimum of four; the refusal shows that characters
    // are what counts.
    QTest::mouseClick(&Child<QPushButton>(*dialog_, QStringLiteral("okButton")), Qt::LeftButton);
    ASSERT_EQ(boxes_.shown().size(), 1u);
    EXPECT_EQ(boxes_.shown()[0].caption, QStringLiteral("提示"));
    EXPECT_EQ(boxes_.shown()[0].text, QStringLiteral("请输入正确的验证码！"));
    EXPECT_EQ(boxes_.shown()[0].icon, QMessageBox::NoIcon);
    EXPECT_EQ(finished_->count(), 0);

    // The refused text is still in the field, so one more character completes it to four, and
    // Return submits it as the button would.
    answer.insert(QStringLiteral("码"));
    QTest::keyClick(&answer, Qt::Key_Return);
    ASSERT_EQ(finished_->count(), 1);
    EXPECT_EQ(finished_->first().first().toInt(), QDialog::Accepted);
    EXPECT_EQ(dialog_->answer(), "验证码码");
}

TEST_F(CaptchaDialogTest, LeavingEndsThePromptWithoutAnAnswer) {
    Open(false, true, false);
    QTest::mouseClick(&Child<QPushButton>(*dialog_, QStringLiteral("exitButton")), Qt::LeftButton);
    // No tick has run, so this finish comes from the button and not from the exit countdown.
    ASSERT_EQ(finished_->count(), 1);
    EXPECT_EQ(finished_->first().first().toInt(), QDialog::Rejected);
}

}  // namespace
}  // namespace kelvarin::gui::test
