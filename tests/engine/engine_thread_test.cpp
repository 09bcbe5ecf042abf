// The engine on its own thread against scripted game answers: sign-in retries, pause and
// resume before the sign-in, and a close while the window is too busy to show anything.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "engine/game_engine.h"
#include "engine_test_access.h"
#include "game/server_time.h"
#include "recording_view.h"
#include "script_clock.h"
#include "scripted_game.h"

namespace kelvarin::test {
namespace {

class EngineThreadTest : public ::testing::Test {
protected:
    void SetUp() override { ResetServerTime(); }
    void TearDown() override { ResetServerTime(); }

    // Runs the engine until the clock reaches `seconds` after its start.
    void RunFor(double seconds) {
        clock_.After(seconds, [this] { engine_.Quit(); });
        engine_.Start();
        engine_.Join();
    }

    // Whether each time is within the tick's jitter of what was expected.
    static void ExpectTimes(const std::vector<double>& times, const std::vector<double>& expected) {
        ASSERT_EQ(times.size(), expected.size());
        for (size_t i = 0; i < times.size(); ++i) {
            EXPECT_GE(times[i], expected[i]) << i;
            EXPECT_LT(times[i], expected[i] + 1.5) << i;
        }
    }

    ScriptedGame game_;
    ScriptClock clock_;
    RecordingView view_{[this] { return clock_.Elapsed(); }};
    AccountRecord account_;
    GameEngine engine_{view_, clock_, account_, game_.session};
};

TEST_F(EngineThreadTest, AFailedSignInIsRetriedWithTheWaitDoublingUpToHalfAnHour) {
    game_.FailFrames(7);
    RunFor(5500);
    // Waits of 60, 120, 240, 480, 960, then 1800 twice.
    ExpectTimes(view_.LogTimes("获取登录信息失败"), {0, 60, 180, 420, 900, 1860, 3660});
    ExpectTimes(view_.LogTimes("登录停车位成功！"), {5460});
    EXPECT_EQ(view_.Logs().front(), "正在启动...");
    // Signed in, the engine starts its timers as after a first-time success.
    ExpectTimes(view_.LogTimes("更新道具列表..."), {5463});
    // The thread has ended and stopped them.
    EXPECT_EQ(Inspect(engine_).scheduledActions().size(), 0u);
}

TEST_F(EngineThreadTest, PausingStopsTheRetriesAndResumingTriesAtOnce) {
    game_.FailFrames(1000);
    clock_.After(10, [this] { engine_.Post(EngineMessage::Stop); });
    clock_.After(100, [this] {
        game_.FailFrames(0);
        engine_.Post(EngineMessage::Restart);
    });
    RunFor(120);
    ExpectTimes(view_.LogTimes("获取登录信息失败"), {0});
    ExpectTimes(view_.LogTimes("登录停车位成功！"), {100});
    ExpectTimes(view_.LogTimes("更新道具列表..."), {103});
}

TEST_F(EngineThreadTest, AStartWithoutStartNowSignsInAndWaitsPaused) {
    account_.Update([](AccountSettings& a) { a.startNow = false; });
    game_.FailFrames(1);
    bool timerWhilePaused = true;
    clock_.After(90, [&] { timerWhilePaused = engine_.TimerRunning(); });
    RunFor(100);
    EXPECT_EQ(view_.Logs(),
              (std::vector<std::string>{"正在启动...", "获取登录信息失败", "登录停车位成功！",
                                        "暂停中, 请点击“开始” ..."}));
    ExpectTimes(view_.LogTimes("登录停车位成功！"), {60});
    EXPECT_FALSE(timerWhilePaused);
}

// Display calls carried to another thread as copies, as a window takes them: the window runs
// them when it gets round to it, and nobody waits for that.
class WindowThread {
public:
    void Post(std::function<void()> work) {
        {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(work));
        }
        changed_.notify_all();
    }
    void WaitForACall() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !tasks_.empty(); });
    }
    size_t Serve() {
        std::deque<std::function<void()>> tasks;
        {
            std::lock_guard lock(mutex_);
            tasks.swap(tasks_);
        }
        for (auto& task : tasks) {
            task();
        }
        return tasks.size();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> tasks_;
};

class WindowView : public EngineDisplay {
public:
    WindowView(WindowThread& window, EngineDisplay& inner) : window_(window), inner_(inner) {}
    void AddLog(const std::string& m) override {
        window_.Post([this, m] { inner_.AddLog(m); });
    }
    void ShowUserInfo(const Friend& u) override {
        window_.Post([this, u] { inner_.ShowUserInfo(u); });
    }
    void ShowPark(const Park& p, bool own) override {
        window_.Post([this, p, own] { inner_.ShowPark(p, own); });
    }
    void ShowFriends(const FriendList& f) override {
        window_.Post(
            [this, f = std::make_shared<FriendList>(CopyRecords(f))] { inner_.ShowFriends(*f); });
    }
    void ShowCarList(const CarList& c, std::int64_t now) override {
        window_.Post([this, c = std::make_shared<CarList>(CopyRecords(c)), now] {
            inner_.ShowCarList(*c, now);
        });
    }
    void UpdateCarRow(const Car& c, std::int64_t now) override {
        window_.Post([this, c, now] { inner_.UpdateCarRow(c, now); });
    }
    void ShowEarnings(const CarList& c, const Park& p, std::int64_t now) override {
        window_.Post([this, c = std::make_shared<CarList>(CopyRecords(c)), p, now] {
            inner_.ShowEarnings(*c, p, now);
        });
    }
    void MarkReportTargets(const ReportMarks& m) override {
        window_.Post([this, m] { inner_.MarkReportTargets(m); });
    }

private:
    WindowThread& window_;
    EngineDisplay& inner_;
};

TEST_F(EngineThreadTest, ClosingWhileTheWindowServesNothingEndsCleanly) {
    WindowThread window;
    WindowView windowed(window, view_);
    GameEngine engine(windowed, clock_, account_, game_.session);
    engine.Start();

    window.WaitForACall();  // the engine has shown its first log line; the window is busy
    engine.Quit();
    engine.Join();  // without the window's help
    const size_t served = window.Serve();

    // The start-up in hand was finished, with every display call served; nothing after it.
    EXPECT_EQ(served, view_.Calls().size());
    const auto logs = view_.Logs();
    ASSERT_GE(logs.size(), 2u);
    EXPECT_EQ(logs[0], "正在启动...");
    EXPECT_EQ(logs[1], "登录停车位成功！");
    EXPECT_EQ(view_.Count("friends"), 1u);
    EXPECT_TRUE(view_.LogTimes("更新道具列表...").empty());
    EXPECT_FALSE(engine.Post(EngineMessage::Stop));
    EXPECT_FALSE(engine.TimerRunning());
}

TEST_F(EngineThreadTest, HandedWorkRunsOnTheEngineInOrderUntilTheQuit) {
    std::vector<int> ran;
    MarketRecords copy;
    clock_.After(10, [&] {
        // Handed over from the engine's own thread here, so it is known to be running.
        for (int i = 0; i < 3; ++i) {
            engine_.RunOnEngine([&, i] {
                ran.push_back(i);
                copy = engine_.CopyMarketRecords();
            });
        }
        engine_.RunOnEngine([&] { engine_.TestDriveCardUsed(); });
    });
    clock_.After(20, [&] { engine_.Quit(); });
    engine_.Start();
    engine_.Join();
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
    EXPECT_FALSE(engine_.RunOnEngine([&] { ran.push_back(9); }));
    EXPECT_EQ(ran.size(), 3u);
    // The card count never drops below none.
    EXPECT_EQ(view_.LastUserInfo().tryCarCards, std::max(copy.userInfo.tryCarCards - 1, 0));
}

}  // namespace
}  // namespace kelvarin::test
