#pragma once

#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QString>
#include <memory>
#include <string>

#include "game/game_install.h"
#include "game/server_time.h"
#include "gui/common/web_view.h"
#include "gui/screens/dialog_trellvox.h"
#include "gui/screens/panel_table_model.h"
#include "gui_test_support.h"
#include "login/sign_in.h"
#include "maker/maker_site.h"
#include "sandbox.h"
#include "scoped_temp_home.h"
#include "script_clock.h"
#include "settings/account_record.h"
#include "transport/cookie_store.h"
#include "transport/gtk.h"
#include "transport/services.h"
#include "world_on_engine_clock.h"

namespace kelvarin::gui::test {

// The log lines the panel shows, newest first.
inline QStringList LogLines(const DialogTrellvox& panel) {
    const auto& log = Child<QListWidget>(panel, QStringLiteral("logList"));
    QStringList lines;
    for (int row = 0; row < log.count(); ++row) {
        lines.append(log.item(row)->text());
    }
    return lines;
}

// Whether a log line ends with this text (the lines start with their time stamp).
inline bool HasLogLine(const DialogTrellvox& panel, const QString& text) {
    for (const QString& line : LogLines(panel)) {
        if (line.endsWith(QStringLiteral("] ") + text)) {
            return true;
        }
    }
    return false;
}

inline void ClickLink(const DialogTrellvox& panel, const char* name) {
    Q_EMIT Child<QLabel>(panel, QString::fromLatin1(name)).linkActivated(QStringLiteral("#"));
}

// The game panel against the in-process sandbox (game and maker's site) on a virtual clock
// that the sandbox's world shares, with 10001 signed in. The engine waits on the clock only
// when it has nothing to do, so time runs as fast as the panel serves the engine's calls.
class PanelSandboxTest : public ::testing::Test {
protected:
    void SetUp() override {
        WebView::SetDefaultMode(WebView::Mode::kTextBrowser);
        sandbox::SandboxOptions options;
        options.port = 0;
        options.quiet = true;
        options.seed = 7;
        sandbox_ = std::make_unique<sandbox::Sandbox>(options);
        sandbox::WorldRules rules;
        rules.npcTicketHumanPercent = 0;
        game_ = sandbox::InstallGame(
            *sandbox_, std::make_shared<kelvarin::test::WorldOnEngineClock>(clock_), {}, rules);
        sandbox_->AddService(std::make_unique<sandbox::MakerSite>());
        ASSERT_TRUE(sandbox_->Start());
        SetServices(Services::AllAt("127.0.0.1:" + std::to_string(sandbox_->port())));
        ClearCookies();
        g_tk = 0;
        ResetServerTime();
        ActionLogin login;
        ASSERT_EQ(SignInOnce(login, "10001", "kelvarin-demo",
                             [](const std::string&) { return std::nullopt; })
                      .result,
                  LOGIN_OK);
        account_.Update([](AccountSettings& account) {
            account.uin = 10001;
            account.startNow = true;
        });
    }

    void TearDown() override {
        SetServices(Services{});
        ClearCookies();
        g_tk = 0;
        ResetServerTime();
        sandbox_->Stop();
    }

    // Waits until the panel shows the start-up's lists: friends, cars and the own park.
    static bool WaitForLists(DialogTrellvox& panel) {
        return WaitUntil([&] {
            return panel.friendModel().rowCount() > 0 && panel.carModel().rowCount() > 0 &&
                   panel.slotModel().rowCount() == 4;
        });
    }

    kelvarin::test::ScopedTempHome home_;
    kelvarin::test::ScriptClock clock_;
    std::unique_ptr<sandbox::Sandbox> sandbox_;
    sandbox::GameInstallation game_;
    AccountRecord account_;
    MessageBoxRecorder boxes_;
};

}  // namespace kelvarin::gui::test
