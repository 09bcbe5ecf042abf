// The platform ends the login while the panel plays: the captcha prompt opens from the
// engine's re-login, a notification tells a person away from the window, and the answer lets
// play go on.
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

#include "gui/screens/game_panel.h"
#include "gui/shell/main_window.h"
#include "login/password_digest.h"
#include "panel_test_fixture.h"
#include "raw_http_server.h"

namespace kelvarin::gui::test {
namespace {

struct Notification {
    QString title;
    QString message;
};

class PanelSessionTest : public PanelSandboxTest {
protected:
    void SetUp() override {
        PanelSandboxTest::SetUp();
        account_.Update([](AccountSettings& account) {
            account.saveHash = true;
            account.hashs = HashPassword("kelvarin-demo");
        });
        sandbox_->login().SetCaptchaOnRelogin(true);
    }
};

TEST_F(PanelSessionTest, AnEndedSessionOpensTheCaptchaPromptNotifiesAndTheAnswerGoesOn) {
    GamePanel panel(clock_, account_, session_);
    std::vector<std::pair<QString, QString>> prompts;  // uin, hint
    panel.SetCaptchaPrompt(
        [&](QWidget*, const QString& uin, const QString& hint) -> std::optional<QString> {
            prompts.emplace_back(uin, hint);
            return QString::fromStdString(sandbox_->login().LastCaptchaAnswer("10001"));
        });
    std::vector<Notification> notifications;
    panel.SetNotifier([&](const QString& title, const QString& message) {
        notifications.push_back({title, message});
    });
    panel.Start();
    ASSERT_TRUE(WaitForLists(panel));

    sandbox_->login().EndSessions("10001");
    // The next game call meets the ended login; the hourly refresh comes at the latest.
    ASSERT_TRUE(WaitUntil([&] { return HasLogLine(panel, "重新登录成功!"); }, 20000));
    const double renewedAt = clock_.Elapsed();
    ASSERT_TRUE(WaitUntil([&] { return clock_.Elapsed() > renewedAt + 3700; }, 20000));
    panel.StopEngine();

    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].first, "10001");
    EXPECT_GT(prompts[0].second.size(), 10) << "the captcha type, so the prompt asks to re-login";
    ASSERT_EQ(notifications.size(), 1u);
    EXPECT_EQ(notifications[0].message, "登录已过期, 请输入验证码重新登录");
    EXPECT_TRUE(HasLogLine(panel, "登录已过期, 正在重新登录..."));
    EXPECT_FALSE(HasLogLine(panel, "需要人工登录, 已停止自动重新登录, 请点击“开始”重试 ..."));
    EXPECT_EQ(sandbox_->login().LoginCount("10001"), 2);
    // Play went on: the hourly refresh after the re-login was answered.
    const QStringList lines = LogLines(panel);
    EXPECT_GE(lines.filter(QStringLiteral("更新车辆列表...")).size(), 2);
}

// With a notice channel set, the person away from the computer is told too: a webhook hears
// that a captcha waits on the desktop, and that it was answered.
TEST_F(PanelSessionTest, APromptThatWaitsIsToldThroughTheNoticeChannels) {
    kelvarin::testing::RawHttpServer receiver([](const kelvarin::testing::RawHttpServer::Request&) {
        return kelvarin::testing::RawHttpServer::Answer("", 204);
    });
    notify::NoticeSettings notices;
    notices.webhooks.push_back({"http://" + receiver.host() + "/hook",
                                "{\"e\":\"{{event}}\",\"r\":\"{{reason}}\"}", "application/json",
                                "", false});
    GamePanel panel(clock_, account_, session_);
    panel.SetNoticeChannels(notices);
    panel.SetCaptchaPrompt([&](QWidget*, const QString&, const QString&) -> std::optional<QString> {
        return QString::fromStdString(sandbox_->login().LastCaptchaAnswer("10001"));
    });
    panel.Start();
    ASSERT_TRUE(WaitForLists(panel));
    sandbox_->login().EndSessions("10001");
    ASSERT_TRUE(WaitUntil([&] { return HasLogLine(panel, "重新登录成功!"); }, 20000));
    ASSERT_TRUE(WaitUntil([&] { return receiver.requests().size() >= 2; }, 20000));
    panel.StopEngine();
    const auto requests = receiver.requests();
    EXPECT_EQ(requests[0].body,
              "{\"e\":\"person_needed\",\"r\":\"a captcha to sign in again, on the desktop\"}");
    EXPECT_EQ(requests[1].body,
              "{\"e\":\"person_no_longer_needed\",\"r\":\"answered on the desktop\"}");
}

TEST_F(PanelSessionTest, WithoutAHashThePasswordPromptIsAskedAndNobodyStopsTheRelogin) {
    account_.Update([](AccountSettings& account) { account.hashs.clear(); });
    GamePanel panel(clock_, account_, session_);
    int asked = 0;
    panel.SetLoginPrompt([&](QWidget*, const QString& uin) -> std::optional<QString> {
        ++asked;
        EXPECT_EQ(uin, "10001");
        return std::nullopt;
    });
    std::vector<Notification> notifications;
    panel.SetNotifier([&](const QString& title, const QString& message) {
        notifications.push_back({title, message});
    });
    panel.Start();
    ASSERT_TRUE(WaitForLists(panel));

    sandbox_->login().EndSessions("10001");
    ASSERT_TRUE(WaitUntil(
        [&] { return HasLogLine(panel, "需要人工登录, 已停止自动重新登录, 请点击“开始”重试 ..."); },
        20000));
    panel.StopEngine();

    EXPECT_EQ(asked, 1);
    ASSERT_EQ(notifications.size(), 1u);
    EXPECT_EQ(notifications[0].message, "登录已过期, 请输入密码重新登录");
}

// The main window hands the panel's notifications to the tray, or to whoever stands in.
TEST_F(PanelSessionTest, TheMainWindowPassesThePanelsNotificationOn) {
    MainWindow window(clock_, account_, session_, config_);
    std::vector<Notification> notifications;
    window.SetNotifier([&](const QString& title, const QString& message) {
        notifications.push_back({title, message});
    });
    EXPECT_FALSE(window.panel().OnSessionCaptcha(CaptchaRequest{10001, "", ""}).has_value());
    ASSERT_EQ(notifications.size(), 1u);
    EXPECT_EQ(notifications[0].title, "Kelvarin");

    // The real tray, offscreen, takes the message without a desktop to show it.
    MainWindow plain(clock_, account_, session_, config_);
    EXPECT_FALSE(plain.panel().OnSessionLogin(10001).has_value());
}

}  // namespace
}  // namespace kelvarin::gui::test
