#pragma once

#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QString>
#include <chrono>
#include <memory>
#include <string>

#include "gui/common/web_view.h"
#include "gui/screens/game_panel.h"
#include "gui/screens/panel_table_model.h"
#include "gui_test_support.h"
#include "maker/maker_site.h"
#include "settings/account_record.h"
#include "signed_in_world_test.h"

namespace kelvarin::gui::test {

// The log lines the panel shows, newest first.
inline QStringList LogLines(const GamePanel& panel) {
    const auto& log = Child<QListWidget>(panel, QStringLiteral("logList"));
    QStringList lines;
    for (int row = 0; row < log.count(); ++row) {
        lines.append(log.item(row)->text());
    }
    return lines;
}

// Whether a log line ends with this text (the lines start with their time stamp).
inline bool HasLogLine(const GamePanel& panel, const QString& text) {
    for (const QString& line : LogLines(panel)) {
        if (line.endsWith(QStringLiteral("] ") + text)) {
            return true;
        }
    }
    return false;
}

inline void ClickLink(const GamePanel& panel, const char* name) {
    Q_EMIT Child<QLabel>(panel, QString::fromLatin1(name)).linkActivated(QStringLiteral("#"));
}

// The game panel against the in-process sandbox (game and maker's site) on a virtual clock
// that the sandbox's world shares, with 10001 signed in. The engine waits on the clock only
// when it has nothing to do, and time runs at most a minute per real millisecond.
class PanelSandboxTest : public kelvarin::test::SignedInWorldTest {
protected:
    void SetUp() override {
        WebView::SetDefaultMode(WebView::Mode::kTextBrowser);
        SignedInWorldTest::SetUp();
        // The engine never waits for the panel: a virtual day takes at least 1.4 s, so the
        // lines a test looks for are still among the log's last 200 when it looks.
        clock_.SetPace(std::chrono::milliseconds(1));
        account_.Update([](AccountSettings& account) {
            account.uin = 10001;
            account.startNow = true;
        });
    }

    void AddServices(sandbox::Sandbox& server) override {
        server.AddService(std::make_unique<sandbox::MakerSite>());
    }

    // Waits until the panel shows the start-up's lists: friends, cars and the own park.
    static bool WaitForLists(GamePanel& panel) {
        return WaitUntil([&] {
            return panel.friendModel().rowCount() > 0 && panel.carModel().rowCount() > 0 &&
                   panel.slotModel().rowCount() == 4;
        });
    }

    AccountRecord account_{home_.root()};
    AppConfig config_;
    MessageBoxRecorder boxes_;
};

}  // namespace kelvarin::gui::test
