// The engine's queue, answer check and earnings estimate, driven directly on a virtual clock
// (no thread, no network).
#include <gtest/gtest.h>
#include <json/reader.h>

#include "engine/game_engine.h"
#include "engine_test_access.h"
#include "game/server_time.h"
#include "recording_view.h"
#include "script_clock.h"

namespace kelvarin::test {
namespace {

using std::chrono::seconds;

// Each test gets a fresh engine on a recording view and a scripted clock. Queue() puts a record
// into the engine's queue, the test calls the engine step itself, and the outcome is read from the
// logged lines, the records left over and the virtual time. Access is used to change or run the
// engine's internals, Inspect to look at them. Server time is reset before and after each test
// because it does not live in the fixture.
class EngineQueueTest : public ::testing::Test {
protected:
    void SetUp() override { ResetServerTime(); }
    void TearDown() override { ResetServerTime(); }

    // dueIn counts from the current server time, so a negative value makes the record overdue. The
    // engine owns the record afterwards. The returned pointer is only good while the record stays
    // queued, so do not read it after a one-shot action has run.
    ScheduledAction* Queue(ActionKind kind, std::int64_t dueIn, std::int32_t repeat,
                           Car* car = nullptr) {
        auto record = std::make_unique<ScheduledAction>();
        record->due = Inspect(engine_).ServerTime() + dueIn;
        record->kind = kind;
        record->repeat = repeat;
        record->car = car;
        // Taken before the move, which leaves record null.
        ScheduledAction* raw = record.get();
        Access(engine_).QueueAction(std::move(record));
        return raw;
    }

    static Json::Value Parse(const std::string& text) {
        Json::Value value;
        Json::Reader().parse(text, value);
        return value;
    }

    // Member order matters: view_ reads clock_ through its lambda and engine_ is built from the
    // four members above it, so engine_ must come last and is destroyed first.
    ScriptClock clock_;
    RecordingView view_{[this] { return clock_.Elapsed(); }};
    AccountRecord account_;
    PlatformSession session_;  // no game behind it: the queue's work makes no calls here
    GameEngine engine_{view_, clock_, account_, session_};
};

TEST_F(EngineQueueTest, CheckAnswerPassesCodeZeroAndLogsTheGamesMessageOtherwise) {
    Access(engine_).messageByCode()[5] = "车位已满";
    struct Case {
        const char* answer;
        bool accepted;
        const char* logged;  // nullptr: nothing logged
    };
    // A missing code, null, a string and an array all pass like code 0. 5.9 is cut to 5 and finds
    // that code's text. true and -3 are refused, but the table has no text for them, so the
    // general busy line appears.
    const Case cases[] = {
        {R"({"mc":0})", true, nullptr},
        {R"({"data":{}})", true, nullptr},
        {R"({"mc":null})", true, nullptr},
        {R"({"mc":"5"})", true, nullptr},
        {R"({"mc":[5]})", true, nullptr},
        {R"({"mc":5})", false, "错误： 车位已满  code：5"},
        {R"({"mc":5.9})", false, "错误： 车位已满  code：5"},
        {R"({"mc":true})", false, "错误：服务器忙！"},
        {R"({"mc":-3})", false, "错误：服务器忙！"},
    };
    for (const Case& c : cases) {
        // The view keeps adding to its log, so each case starts from an empty one.
        view_.Clear();
        EXPECT_EQ(Access(engine_).CheckAnswer(Parse(c.answer)), c.accepted) << c.answer;
        const auto logs = view_.Logs();
        if (c.logged == nullptr) {
            EXPECT_TRUE(logs.empty()) << c.answer;
        } else {
            EXPECT_EQ(logs, std::vector<std::string>{c.logged}) << c.answer;
        }
    }
    // With the table emptied, the same code 5 falls back to the general line, which shows that the
    // text comes from the table.
    Access(engine_).messageByCode().clear();
    view_.Clear();
    EXPECT_EQ(Access(engine_).CheckAnswer(Parse(R"({"mc":5})")), false);
    EXPECT_EQ(view_.Logs(), std::vector<std::string>{"错误：服务器忙！"});
}

// Lateness gives no priority: the record that is 5 s overdue still runs second, in its place
// between the other two due ones.
TEST_F(EngineQueueTest, DueActionsRunFromTheLastQueuedAndPauseAfterEach) {
    Queue(ActionKind::FriendsNotice, 0, 1);
    Queue(ActionKind::PropsNotice, -5, 1);
    Queue(ActionKind::ReportSweep, 30, 1);  // not due
    Queue(ActionKind::FetchReportList, 0, 1);
    const auto before = clock_.Now();
    Access(engine_).RunDueActions();
    EXPECT_EQ(view_.Logs(), (std::vector<std::string>{"获取可举报列表...", "更新道具列表...",
                                                      "更新好友状态..."}));
    // 100 ms after each of the three actions that ran.
    EXPECT_EQ(clock_.Now() - before, std::chrono::milliseconds{300});
    // The three that ran have a repeat of 1 and stay queued for their next period; the fourth was
    // never due.
    EXPECT_EQ(Inspect(engine_).scheduledActions().size(), 4u);
}

TEST_F(EngineQueueTest, APeriodicActionThatRanLateIsNextDueOnePeriodAfterItRan) {
    ScheduledAction* notice = Queue(ActionKind::FriendsNotice, -50, 1);  // 50 s late
    const std::int64_t ranAt = Inspect(engine_).ServerTime();
    Access(engine_).RunDueActions();
    // Counting from the old due time would give ranAt + 130 instead. The pointer is still good
    // because a periodic record is rescheduled, not replaced.
    EXPECT_EQ(notice->due, ranAt + 180);
    ASSERT_EQ(Inspect(engine_).scheduledActions().size(), 1u);

    // Not due again until then.
    clock_.Advance(seconds{179});
    // The first run's log line must go, or the emptiness check below would see it.
    view_.Clear();
    Access(engine_).RunDueActions();
    EXPECT_TRUE(view_.Logs().empty());
    // This reaches the 180 s period; the 100 ms pause after the first run is also on the clock.
    clock_.Advance(seconds{1});
    Access(engine_).RunDueActions();
    EXPECT_EQ(view_.Logs(), std::vector<std::string>{"更新好友状态..."});
}

TEST_F(EngineQueueTest, OneShotRecordsRunOnceAndACarMoveWhoseFlagWasClearedIsDropped) {
    // Without auto-parking the car that runs finds no place and is not queued again.
    account_.Lock()->autoParking = false;
    // The test owns the cars and the records only point at them, so the cars must outlive both
    // passes. This one never gets moveScheduled set, which makes its record stale.
    auto taken = std::make_unique<Car>();
    auto waiting = std::make_unique<Car>();
    auto due = std::make_unique<Car>();
    waiting->moveScheduled = true;
    due->moveScheduled = true;
    Queue(ActionKind::MoveCar, 600, 0, taken.get());    // flag cleared: dropped although not due
    Queue(ActionKind::MoveCar, 600, 0, waiting.get());  // stays
    Queue(ActionKind::MoveCar, 0, 0, due.get());        // runs, then goes
    Queue(ActionKind::AntiTicketCardCheck, 0, 0);       // runs once
    Access(engine_).RunDueActions();

    // One pass takes out three of four records: the stale move, the move that ran and the one-shot
    // check.
    ASSERT_EQ(Inspect(engine_).scheduledActions().size(), 1u);
    EXPECT_EQ(Inspect(engine_).scheduledActions()[0]->car, waiting.get());
    EXPECT_EQ(view_.LogTimes("检查是否使用免贴卡...").size(), 1u);

    // A second pass finds only the waiting move, still far from due, so the check's line count
    // stays at one.
    Access(engine_).RunDueActions();
    EXPECT_EQ(view_.LogTimes("检查是否使用免贴卡...").size(), 1u);
}

// The matching records are the first and the last, so removal has to work across a gap and keep
// the order of the rest. The chores record has a null car and must not match. The result tells
// whether anything was removed, hence false the second time.
TEST_F(EngineQueueTest, RemoveCarActionsTakesEveryRecordOfThatCarOnly) {
    Car first;
    Car second;
    Queue(ActionKind::MoveCar, 10, 0, &first);
    Queue(ActionKind::DailyChores, 3, 1);
    Queue(ActionKind::MoveCar, 20, 0, &second);
    Queue(ActionKind::MoveCar, 30, 0, &first);
    EXPECT_TRUE(Access(engine_).RemoveCarActions(&first));
    ASSERT_EQ(Inspect(engine_).scheduledActions().size(), 2u);
    EXPECT_EQ(Inspect(engine_).scheduledActions()[0]->kind, ActionKind::DailyChores);
    EXPECT_EQ(Inspect(engine_).scheduledActions()[1]->car, &second);
    EXPECT_FALSE(Access(engine_).RemoveCarActions(&first));
}

TEST_F(EngineQueueTest, StoppingEmptiesTheQueueCarsAndCandidates) {
    Access(engine_).myCars().push_back(std::make_unique<Car>());
    Access(engine_).myCars()[0]->moveScheduled = true;
    // The record points at a car that myCars owns, so the queue and the cars have to be emptied
    // together.
    Queue(ActionKind::MoveCar, 60, 0, Inspect(engine_).myCars()[0].get());
    Queue(ActionKind::OwnRefresh, 13, 1);
    Access(engine_).reportCandidates() = {"1", "2"};
    // Values other than the defaults, so that the reset can be seen.
    Access(engine_).parkSearch().position = 7;
    Access(engine_).parkSearch().wrapped = true;
    Access(engine_).StopTimers();
    EXPECT_TRUE(Inspect(engine_).scheduledActions().empty());
    EXPECT_TRUE(Inspect(engine_).myCars().empty());
    EXPECT_TRUE(Inspect(engine_).reportCandidates().empty());
    EXPECT_EQ(Inspect(engine_).parkSearch().position, 0);
    EXPECT_FALSE(Inspect(engine_).parkSearch().wrapped);
    EXPECT_FALSE(engine_.TimerRunning());
}

TEST_F(EngineQueueTest, EarningsStopGrowingAtTwelveHours) {
    auto model = std::make_unique<Car>();
    model->carId = 7;
    model->rate = 3;
    // The map only points at the model; the test keeps it alive through both ticks.
    Access(engine_).carTypeById()[7] = model.get();
    const std::int64_t now = Inspect(engine_).ServerTime();

    // One car on each side of the 720-minute limit: the first earns its rate of 4 and reaches 104,
    // the second stays at 100.
    for (const std::int64_t minutesAgo : {719, 720}) {
        auto car = std::make_unique<Car>();
        car->rate = 4;
        car->earned = 100;
        car->parkTime = static_cast<std::int32_t>(now - minutesAgo * 60);
        Access(engine_).myCars().push_back(std::move(car));
    }
    // Places count their own minutes and take the rate from the model found by carId. Here 719
    // becomes 720 and 2157 + 3 gives 2160, which is 720 minutes at 3.
    Place& young = Access(engine_).myPark().places[1];
    young.carOwnerUid = "1";
    young.carId = 7;
    young.minutes = 719;
    young.earned = 2157;
    Place& unknownModel = Access(engine_).myPark().places[2];
    unknownModel.carOwnerUid = "2";
    // No model has id 99, so there is no rate: the minutes go on and the earnings stay.
    unknownModel.carId = 99;
    unknownModel.minutes = 5;
    unknownModel.earned = 40;
    // Without an owner uid the place counts as empty, and even its minutes are left alone.
    Place& free = Access(engine_).myPark().places[3];
    free.minutes = 3;

    Access(engine_).EarningsTick();
    EXPECT_EQ(Inspect(engine_).myCars()[0]->earned, 104);
    EXPECT_EQ(Inspect(engine_).myCars()[1]->earned, 100);
    EXPECT_EQ(young.minutes, 720);
    EXPECT_EQ(young.earned, 2160);
    EXPECT_EQ(unknownModel.minutes, 6);
    EXPECT_EQ(unknownModel.earned, 40);
    EXPECT_EQ(free.minutes, 3);
    // The view is told once per tick, not once per car or place.
    EXPECT_EQ(view_.Count("earnings"), 1u);

    // The place is now at the limit, so another tick changes neither its minutes nor its earnings.
    Access(engine_).EarningsTick();
    EXPECT_EQ(young.minutes, 720);
    EXPECT_EQ(young.earned, 2160);
}

}  // namespace
}  // namespace kelvarin::test
