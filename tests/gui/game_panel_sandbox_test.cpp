// The game panel driving the real engine against the in-process sandbox: the start-up's
// lists, the links and their effects, pausing, and closing while the engine is busy.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <chrono>
#include <memory>
#include <thread>

#include "game/game_statistics.h"
#include "gui/screens/game_panel.h"
#include "gui/screens/panel_table_model.h"
#include "panel_test_fixture.h"

namespace kelvarin::gui::test {
namespace {

TEST_F(PanelSandboxTest, AfterStartUpTheListsHoldTheAccountsFriendsCarsAndOwnPark) {
    GamePanel panel(clock_, account_, session_);
    panel.Start();
    ASSERT_TRUE(WaitForLists(panel));
    ASSERT_TRUE(WaitUntil([&] { return account_.Snapshot().nick != ""; }));
    panel.StopEngine();

    const auto& friends = panel.friendModel();
    const QRegularExpression money(QStringLiteral("^-?\\d+\\.\\d\\d$"));
    const QRegularExpression assets(QStringLiteral("^-?\\d+\\.\\d$"));
    for (int row = 0; row < friends.rowCount(); ++row) {
        EXPECT_EQ(friends.Cell(row, 0), QString::number(row + 1));
        EXPECT_TRUE(money.match(friends.Cell(row, 2)).hasMatch())
            << friends.Cell(row, 2).toStdString();
        EXPECT_TRUE(assets.match(friends.Cell(row, 3)).hasMatch())
            << friends.Cell(row, 3).toStdString();
        EXPECT_FALSE(friends.Key(row).empty());
    }
    const QRegularExpression time(QStringLiteral("^\\d\\d+时\\d\\d分$"));
    const auto& cars = panel.carModel();
    for (int row = 0; row < cars.rowCount(); ++row) {
        EXPECT_TRUE(cars.Cell(row, 1).endsWith("金/分"));
        EXPECT_TRUE(time.match(cars.Cell(row, 3)).hasMatch()) << cars.Cell(row, 3).toStdString();
    }
    EXPECT_TRUE(panel.slotTitle().endsWith("的车位"));
    EXPECT_NE(Child<QLabel>(panel, "cash").text(), "0");
    EXPECT_TRUE(HasLogLine(panel, "登录停车位成功！"));
}

TEST_F(PanelSandboxTest, EachLinkPostsItsMessageAndTheEnginesAnswerShows) {
    account_.Update([](AccountSettings& account) { account.autoParking = false; });
    GamePanel panel(clock_, account_, session_);
    panel.Start();
    ASSERT_TRUE(WaitForLists(panel));

    const struct {
        const char* link;
        std::vector<const char*> answers;  // any one of them
    } links[] = {
        {"refreshFriendsLink", {"刷新好友状态..."}},
        {"refreshCarsLink", {"刷新车辆列表..."}},
        {"refreshSlotsLink", {"刷新停车位..."}},
        {"reportAllLink", {"一键举报完成!"}},
        {"moveAllLink", {"一键换停完成！", "没有可换停车辆！"}},
        {"stickAllLink", {"一键贴条完成！", "没有可贴条车辆！"}},
    };
    for (const auto& entry : links) {
        SCOPED_TRACE(entry.link);
        Child<QListWidget>(panel, "logList").clear();
        ClickLink(panel, entry.link);
        EXPECT_TRUE(WaitUntil([&] {
            for (const char* answer : entry.answers) {
                if (HasLogLine(panel, QString::fromUtf8(answer))) {
                    return true;
                }
            }
            return false;
        }));
    }

    // "我的车位" has the engine show its park again in place of the one shown meanwhile.
    Park elsewhere;
    elsewhere.name = "别处";
    panel.ShowPark(elsewhere, false);
    ClickLink(panel, "mySlotsLink");
    EXPECT_TRUE(WaitUntil([&] { return panel.slotTitle() != "别处的车位"; }));
}

TEST_F(PanelSandboxTest, OneKeyMoveMovesTheCars) {
    account_.Update([](AccountSettings& account) { account.autoParking = false; });
    GamePanel panel(clock_, account_, session_);
    panel.Start();
    ASSERT_TRUE(WaitForLists(panel));
    // The cars have stood long enough once a few virtual minutes have passed.
    ASSERT_TRUE(WaitUntil([&] {
        for (int row = 0; row < panel.carModel().rowCount(); ++row) {
            if (panel.carModel().Cell(row, 4) == "可换停") {
                return true;
            }
        }
        return false;
    }));
    ClickLink(panel, "moveAllLink");
    ASSERT_TRUE(WaitUntil([&] { return HasLogLine(panel, "一键换停完成！"); }));
    bool moved = false;
    for (const QString& line : LogLines(panel)) {
        moved = moved || line.contains("换停到【");
    }
    EXPECT_TRUE(moved);
}

TEST_F(PanelSandboxTest, StartPauseTwiceStopsAndRestartsTheEnginesTimers) {
    GamePanel panel(clock_, account_, session_);
    panel.Start();
    ASSERT_TRUE(WaitForLists(panel));
    auto& button = Child<QPushButton>(panel, "startButton");
    ASSERT_EQ(button.text(), "暂停");
    button.click();
    button.click();
    EXPECT_EQ(button.text(), "暂停");
    panel.StopEngine();
    int pauses = 0;
    int restarts = 0;
    for (const QString& line : LogLines(panel)) {
        pauses += line.endsWith("] 暂停挂机, 点击“开始”继续 ...") ? 1 : 0;
        restarts += line.endsWith("] 重新开始挂机 ...") ? 1 : 0;
    }
    EXPECT_EQ(pauses, 1);
    EXPECT_EQ(restarts, 1);
}

TEST_F(PanelSandboxTest, ChangedSettingsRestartARunningEngineOnly) {
    GamePanel panel(clock_, account_, session_);
    panel.Start();
    ASSERT_TRUE(WaitForLists(panel));
    panel.OnSettingsChanged();
    EXPECT_TRUE(HasLogLine(panel, "**配置发生变化，重新初始化定时器..."));
    Child<QPushButton>(panel, "startButton").click();
    Child<QListWidget>(panel, "logList").clear();
    panel.OnSettingsChanged();
    EXPECT_FALSE(HasLogLine(panel, "**配置发生变化，重新初始化定时器..."));
}

TEST_F(PanelSandboxTest, TheNoticePageComesFromTheMakersSite) {
    GamePanel panel(clock_, account_, session_);
    auto& notice = Child<WebView>(panel, "noticeView");
    panel.Start();
    ASSERT_TRUE(WaitUntil([&] { return notice.PlainText().contains("公告"); }));
    EXPECT_EQ(notice.address().path(), "/trell2/notice_v5.html");
    EXPECT_EQ(notice.address().query(), "version=16");
}

// Each round closes the panel at another point of a one-key move that was asked for right
// after the start: the move in hand still ends whole, and nothing waits for good.
TEST_F(PanelSandboxTest, ClosingDuringAMoveEndsTheMoveAndTheEngine) {
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        auto panel = std::make_unique<GamePanel>(clock_, account_, session_);
        panel->Start();
        ClickLink(*panel, "moveAllLink");
        const qsizetype lines = 1 + round % 12;
        WaitUntil([&] { return LogLines(*panel).size() >= lines; });
        if (round % 3 == 2) {
            panel.reset();  // the destructor's own stop
            continue;
        }
        panel->StopEngine();
        EXPECT_EQ(panel->engine(), nullptr);
        EXPECT_TRUE(HasLogLine(*panel, "一键换停完成！") ||
                    HasLogLine(*panel, "没有可换停车辆！") || HasLogLine(*panel, "登录停车位失败"));
    }
}

// The windows' thread held busy for two seconds (a long slot, a modal paint) must not hold
// the engine: on the sandbox's clock the engine goes on playing and calling the game
// meanwhile, and what it shows waits for the window instead.
TEST_F(PanelSandboxTest, AWindowHeldBusyForTwoSecondsDoesNotHoldTheEngine) {
    GamePanel panel(clock_, account_, session_);
    panel.Start();
    ASSERT_TRUE(WaitForLists(panel));
    const sandbox::GameStatistics& statistics = *game_.followed.at("10001");
    const auto calls = [&] { return statistics.Snapshot()["callsTotal"].asInt64(); };
    std::int64_t callsBefore = 0;
    std::int64_t callsAfter = 0;
    Clock::TimePoint timeBefore;
    Clock::TimePoint timeAfter;
    bool held = false;
    QTimer::singleShot(0, &panel, [&] {
        callsBefore = calls();
        timeBefore = clock_.Now();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        callsAfter = calls();
        timeAfter = clock_.Now();
        held = true;
    });
    ASSERT_TRUE(WaitUntil([&] { return held; }));
    panel.StopEngine();

    // The game's one-minute work alone would have met the held window within a minute.
    EXPECT_GE(timeAfter - timeBefore, std::chrono::minutes(10));
    EXPECT_GT(callsAfter, callsBefore);
}

}  // namespace
}  // namespace kelvarin::gui::test
