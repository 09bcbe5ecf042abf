// The engine against the in-process sandbox, on a virtual clock that the sandbox's world
// shares: the start-up timeline, pause and resume, and a simulated day.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <iterator>
#include <string_view>

#include "engine/game_engine.h"
#include "engine_test_access.h"
#include "known_log_lines.h"
#include "recording_view.h"
#include "signed_in_world_test.h"

namespace kelvarin::test {
namespace {

class EngineSandboxTest : public SignedInWorldTest {
protected:
    // The timeline tests look at the periodic actions alone: no car moves, and no card use
    // with its five-second pause.
    void PeriodicOnly() {
        auto settings = account_.Lock();
        settings->autoParking = false;
        settings->useDeconfisCard = false;
    }

    void RunFor(double seconds) {
        clock_.After(seconds, [this] { engine_.Quit(); });
        engine_.Start();
        engine_.Join();
    }

    // The log lines with their times, from `from` seconds on, leaving out the earnings.
    std::vector<std::pair<std::string, double>> Timeline(double from, double to) const {
        std::vector<std::pair<std::string, double>> lines;
        for (const ViewCall& call : view_.Calls()) {
            if (call.what == "log" && call.at >= from && call.at < to) {
                lines.emplace_back(call.text, call.at);
            }
        }
        return lines;
    }

    static void ExpectTimes(const std::vector<double>& times, const std::vector<double>& expected) {
        ASSERT_EQ(times.size(), expected.size());
        for (size_t i = 0; i < times.size(); ++i) {
            EXPECT_GE(times[i], expected[i]) << i;
            EXPECT_LT(times[i], expected[i] + 1.5) << i;
        }
    }

    RecordingView view_{[this] { return clock_.Elapsed(); }};
    AccountRecord account_{home_.root()};
    GameEngine engine_{view_, clock_, account_, session_};
};

TEST_F(EngineSandboxTest, StartUpRunsEachActionAtItsSecondInTheQueuesOrder) {
    PeriodicOnly();
    std::vector<std::pair<ActionKind, std::int64_t>> queued;  // kind, due after the start
    bool timer = false;
    clock_.After(2, [&] {
        for (const auto& record : Inspect(engine_).scheduledActions()) {
            queued.emplace_back(record->kind, record->due - ScriptClock::kStart);
        }
        timer = engine_.TimerRunning();
    });
    RunFor(1000);

    EXPECT_TRUE(timer);
    EXPECT_EQ(queued, (std::vector<std::pair<ActionKind, std::int64_t>>{
                          {ActionKind::DailyChores, 3},
                          {ActionKind::PropsNotice, 3},
                          {ActionKind::FetchReportList, 8},
                          {ActionKind::FriendsNotice, 10},
                          {ActionKind::AntiTicketCardCheck, 12},
                          {ActionKind::EarningsTick, 60},
                          {ActionKind::ReportSweep, 900},
                          {ActionKind::OwnRefresh, 13}}));

    std::vector<std::string> first;
    for (const auto& [text, at] : Timeline(0, 15)) {
        if (text.rfind("【登录礼包】", 0) != 0) {  // the game's login gift, if it gives one
            first.push_back(text);
        }
    }
    EXPECT_EQ(first, (std::vector<std::string>{
                         "正在启动...", "登录停车位成功！", "更新道具列表...", "【签到】成功！",
                         "获取可举报列表...", "更新好友状态...", "检查是否使用免贴卡...",
                         "*提示: 如果要使用免贴卡，请在“设置界面”勾选“使用免贴卡”选项.",
                         "更新车辆列表..."}));
    ExpectTimes(view_.LogTimes("更新道具列表..."), {3, 603});
    ExpectTimes(view_.LogTimes("【签到】成功！"), {3});
    // With automatic reporting off the list is fetched again only when an hour old.
    ExpectTimes(view_.LogTimes("获取可举报列表..."), {8});
    ExpectTimes(view_.LogTimes("更新好友状态..."), {10, 190, 370, 550, 730, 910});
    ExpectTimes(view_.LogTimes("检查是否使用免贴卡..."), {12});
    ExpectTimes(view_.LogTimes("更新车辆列表..."), {13});
    // Automatic reporting is off by default: the hourly run only fetches the candidates.
    EXPECT_TRUE(view_.LogTimes("举报所有可举报车辆...").empty());
    EXPECT_EQ(view_.Count("earnings"), 16u);  // every minute from 60 s

    // The panel was shown the account once the timers started.
    const auto calls = view_.Calls();
    std::vector<std::string> shown;
    for (const ViewCall& call : calls) {
        if (call.what != "log" && call.at < 1) {
            shown.push_back(call.what + ":" + call.text);
        }
    }
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_EQ(shown[0].rfind("userinfo:", 0), 0u);  // from the refresh
    EXPECT_EQ(shown[1], shown[0]);
    EXPECT_EQ(shown[2], "scene:own");
    EXPECT_NE(shown[3], "friends:0");
    EXPECT_EQ(shown[4].rfind("cars:", 0), 0u);
    EXPECT_NE(shown[4], "cars:0");  // the user's cars were loaded
    EXPECT_FALSE(view_.LastUserInfo().name.empty());
    EXPECT_GT(view_.LastUserInfo().rank, 0);
}

TEST_F(EngineSandboxTest, PausingEmptiesTheQueueAndResumingStartsAfresh) {
    PeriodicOnly();
    size_t queuedWhilePaused = 99;
    bool timerWhilePaused = true;
    size_t queuedAfterResume = 0;
    bool timerAfterResume = false;
    clock_.After(30, [&] { engine_.Post(EngineMessage::Stop); });
    clock_.After(40, [&] {
        queuedWhilePaused = Inspect(engine_).scheduledActions().size();
        timerWhilePaused = engine_.TimerRunning();
    });
    clock_.After(50, [&] { engine_.Post(EngineMessage::Restart); });
    clock_.After(55, [&] { engine_.Post(EngineMessage::Stop); });
    clock_.After(60, [&] { engine_.Post(EngineMessage::Restart); });
    clock_.After(61, [&] {
        queuedAfterResume = Inspect(engine_).scheduledActions().size();
        timerAfterResume = engine_.TimerRunning();
    });
    RunFor(600);

    EXPECT_EQ(queuedWhilePaused, 0u);
    EXPECT_FALSE(timerWhilePaused);
    EXPECT_EQ(queuedAfterResume, 8u);
    EXPECT_TRUE(timerAfterResume);
    EXPECT_TRUE(Timeline(31, 50).empty());
    // One set of actions at a time: each runs once per period, counted from the last resume.
    ExpectTimes(view_.LogTimes("更新道具列表..."), {3, 53, 63});
    ExpectTimes(view_.LogTimes("更新好友状态..."), {10, 70, 250, 430});
    ExpectTimes(view_.LogTimes("更新车辆列表..."), {13, 73});
}

TEST_F(EngineSandboxTest, ASimulatedDaySignsInOnBothDaysAndRefreshesHourly) {
    PeriodicOnly();
    const auto began = std::chrono::steady_clock::now();
    RunFor(86400 + 30);
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::cout << "[ measure  ] a simulated day took " << took << " s" << std::endl;
    RecordProperty("simulated_day_seconds", std::to_string(took));

    ExpectTimes(view_.LogTimes("【签到】成功！"), {3, 86403});
    std::vector<double> hourly;
    for (double at = 13; at <= 86430; at += 3600) {
        hourly.push_back(at);
    }
    ExpectTimes(view_.LogTimes("更新车辆列表..."), hourly);
    EXPECT_EQ(view_.Count("earnings"), 1440u);
}

TEST_F(EngineSandboxTest, ASimulatedWeekKeepsEveryCarMovingAndTheParkProtected) {
    {
        auto settings = account_.Lock();
        settings->autoReport = true;
        settings->autoReportTime = 480;
        settings->autoConfis = true;
        settings->autoConfisTime = 60;
    }
    const std::int64_t parkingSeconds = account_.Snapshot().autoParkingTime * 60;
    // Checked every ten minutes: no car stands longer than its parking time and the longest
    // retry wait, with a minute to spare for the queue.
    std::int64_t longestIdle = 0;
    size_t carsSeen = 0;
    for (double at = 600; at < 7 * 86400; at += 600) {
        clock_.After(at, [&] {
            const std::int64_t now = Inspect(engine_).ServerTime();
            carsSeen = std::max(carsSeen, Inspect(engine_).myCars().size());
            for (const auto& car : Inspect(engine_).myCars()) {
                if (car->parkTime != 0) {
                    longestIdle = std::max(longestIdle, now - car->parkTime);
                }
            }
        });
    }
    RunFor(7 * 86400);

    EXPECT_GT(carsSeen, 0u);
    EXPECT_LE(longestIdle, parkingSeconds + GameEngine::kLongestMoveRetrySeconds + 60);
    std::vector<std::string> unknown;
    size_t moves = 0;
    size_t reports = 0;
    size_t tickets = 0;
    size_t cards = 0;
    for (const std::string& line : view_.Logs()) {
        if (!IsKnownLine(line)) {
            unknown.push_back(line);
        }
        moves += line.find("】换停到【") != std::string::npos ? 1 : 0;
        reports += line.rfind("举报【", 0) == 0 ? 1 : 0;
        tickets += line.rfind("贴了【", 0) == 0 ? 1 : 0;
        cards += line.rfind("使用免贴卡成功", 0) == 0 ? 1 : 0;
    }
    EXPECT_TRUE(unknown.empty()) << unknown.size() << " lines, first: " << unknown.front();
    EXPECT_GE(moves, carsSeen * 7);
    EXPECT_GT(reports, 0u);
    EXPECT_GT(tickets, 0u);
    EXPECT_GT(cards, 0u);
    std::cout << "[ measure  ] a week: " << moves << " moves, " << reports << " reports, "
              << tickets << " tickets, " << cards << " cards" << std::endl;
}

}  // namespace
}  // namespace kelvarin::test
