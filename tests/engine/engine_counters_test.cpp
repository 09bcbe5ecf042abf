// The engine's counters as an observer on another thread reads them: against the in-process
// sandbox for what the engine publishes, and directly for the bounds they keep.
#include "engine/engine_counters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>

#include "engine/game_engine.h"
#include "engine_test_access.h"
#include "recording_view.h"
#include "signed_in_world_test.h"

namespace kelvarin::test {
namespace {

constexpr double kHour = 3600;

class EngineCountersTest : public SignedInWorldTest {
protected:
    void SetUp() override {
        SignedInWorldTest::SetUp();
        RememberDemoAccount(account_);
        engine_.SetCounters(&counters_);
    }

    // Runs the engine while another thread reads the counters all along, as the metrics
    // server does.
    void RunFor(double seconds) {
        std::atomic<bool> done{false};
        std::thread reader([&] {
            while (!done) {
                const EngineFigures figures = counters_.Read();
                reads_ += figures.callsOk >= 0 ? 1 : 0;
                std::this_thread::yield();
            }
        });
        clock_.After(seconds, [this] { engine_.Quit(); });
        engine_.Start();
        engine_.Join();
        done = true;
        reader.join();
    }

    RecordingView view_{[this] { return clock_.Elapsed(); }};
    AccountRecord account_{home_.root()};
    EngineCounters counters_{clock_};
    GameEngine engine_{view_, clock_, account_, session_};
    std::atomic<long> reads_{0};
};

TEST_F(EngineCountersTest, FollowHoursOfPlayAPauseAndTheEnd) {
    EngineFigures playing;
    std::int64_t queued = 0;
    clock_.After(3 * kHour, [&] {
        playing = counters_.Read();
        queued = static_cast<std::int64_t>(Inspect(engine_).scheduledActions().size());
        engine_.Post(EngineMessage::Stop);
    });
    EngineFigures paused;
    clock_.After(3.5 * kHour, [&] { paused = counters_.Read(); });
    RunFor(4 * kHour);
    const EngineFigures end = counters_.Read();

    EXPECT_EQ(playing.state, EngineState::kPlaying);
    EXPECT_TRUE(playing.running);
    EXPECT_GT(playing.carsEarning, 0);
    EXPECT_EQ(playing.queueLength, queued);
    EXPECT_GT(playing.callsOk, 0);
    ASSERT_TRUE(playing.lastGoodAnswer);
    EXPECT_LT(clock_.ElapsedAt(*playing.lastGoodAnswer), 3 * kHour);
    EXPECT_GT(clock_.ElapsedAt(*playing.lastGoodAnswer), 3 * kHour - 1800);

    EXPECT_EQ(paused.state, EngineState::kPaused);
    EXPECT_EQ(paused.queueLength, 0);

    // The counts agree with the earnings history the engine keeps, and with the log.
    const HourEarnings kept =
        Inspect(engine_).earnings().Total(0, std::numeric_limits<std::int64_t>::max());
    EXPECT_GT(end.moves, 0);
    EXPECT_EQ(end.moves, kept.moves);
    EXPECT_EQ(end.tickets, kept.tickets);
    EXPECT_EQ(end.reports, kept.reports);
    EXPECT_GE(end.goldGained, kept.gold);
    EXPECT_GT(end.goldGained, 0);
    EXPECT_EQ(end.callsTransport, 0);
    EXPECT_EQ(end.renewals, 0);
    // This world leaves a car idle only for the moments between two moves.
    ASSERT_GT(end.carSeconds, 0);
    EXPECT_GT(end.earningCarSeconds / end.carSeconds, 0.95);
    EXPECT_LE(end.earningCarSeconds, end.carSeconds);
    // The pause counts no car time: the cars were known for the three hours of play only.
    EXPECT_LT(end.carSeconds / static_cast<double>(playing.carsEarning), 3.1 * kHour);

    EXPECT_EQ(end.state, EngineState::kStopped);
    EXPECT_FALSE(end.running);
    EXPECT_GT(reads_, 0);
}

TEST_F(EngineCountersTest, CountRenewalsAndWaitForAPersonWhenNobodyAnswers) {
    clock_.After(1 * kHour, [this] { sandbox_->login().EndSessions("10001"); });
    EngineFigures renewed;
    clock_.After(2 * kHour, [&] {
        renewed = counters_.Read();
        sandbox_->login().SetCaptchaOnRelogin(true);
        sandbox_->login().EndSessions("10001");
    });
    RunFor(4 * kHour);
    const EngineFigures end = counters_.Read();

    EXPECT_EQ(renewed.state, EngineState::kPlaying);
    EXPECT_EQ(renewed.renewals, 1);
    // The refusal that started the renewal is an error answer of the game's.
    std::int64_t errors = 0;
    for (const auto& [code, count] : renewed.errorsByCode) {
        errors += count;
    }
    EXPECT_GE(errors, 1);

    EXPECT_TRUE(Inspect(engine_).PersonNeeded());
    EXPECT_EQ(end.state, EngineState::kWaitingForPerson);
    EXPECT_EQ(end.renewals, 1);
}

// The health answer asks how long the game has gone unanswered: from the first call without a
// good answer, through any that follow, until a good one.
TEST(EngineCounters, MarkWhenTheGameStoppedAnsweringWell) {
    VirtualClock clock;
    EngineCounters counters(clock);
    EXPECT_FALSE(counters.Read().unansweredSince);
    const Clock::TimePoint first = clock.Now();
    counters.CountCall(CallResult::kTransport);
    for (const auto failure : {0, 1, 2}) {
        clock.Advance(std::chrono::minutes{5});
        if (failure == 0) {
            counters.CountCall(CallResult::kError, 5);
        } else if (failure == 1) {
            counters.CountUnreadableAnswer();
        } else {
            counters.CountCall(CallResult::kTransport);
        }
        EXPECT_EQ(counters.Read().unansweredSince, first) << failure;
    }
    counters.CountCall(CallResult::kOk);
    EXPECT_FALSE(counters.Read().unansweredSince);
    clock.Advance(std::chrono::minutes{1});
    counters.CountUnreadableAnswer();
    EXPECT_EQ(counters.Read().unansweredSince, clock.Now());
}

TEST(EngineCounters, KeepABoundedSetOfErrorCodesAndCountOnlyGains) {
    VirtualClock clock;
    EngineCounters counters(clock);
    for (std::int32_t code = 1; code <= 20; ++code) {
        counters.CountCall(CallResult::kError, code);
        counters.CountCall(CallResult::kError, code);
    }
    counters.CountCall(CallResult::kError, 3);
    counters.CountUnreadableAnswer();
    counters.CountCall(CallResult::kTransport);
    counters.CountEarning(EarningEvent::kMove, 300, 5);
    counters.CountEarning(EarningEvent::kTicket, -50, -1);  // a figure that fell
    counters.CountEarning(EarningEvent::kReport, 20, 2);

    EngineFigures figures = counters.Read();
    EXPECT_EQ(figures.errorsByCode.size(), EngineFigures::kMostErrorCodes);
    EXPECT_EQ(figures.errorsByCode.at(3), 3);
    EXPECT_EQ(figures.errorsByCode.count(17), 0u);
    EXPECT_EQ(figures.errorsOtherCodes, 8);  // codes 17 to 20, twice each
    EXPECT_EQ(figures.errorsUnreadable, 1);
    EXPECT_EQ(figures.callsTransport, 1);
    EXPECT_FALSE(figures.lastGoodAnswer);
    EXPECT_EQ(figures.moves, 1);
    EXPECT_EQ(figures.tickets, 1);
    EXPECT_EQ(figures.reports, 1);
    EXPECT_EQ(figures.goldGained, 320);
    EXPECT_EQ(figures.experienceGained, 7);

    // Car time counts from one step to the next with the cars of the earlier step.
    counters.Publish(EngineState::kPlaying, true, 0, 5, 4, 3);
    clock.Advance(std::chrono::minutes{10});
    counters.Publish(EngineState::kPlaying, true, 0, 5, 4, 4);
    clock.Advance(std::chrono::minutes{10});
    counters.PersonNeeded("a captcha");
    counters.Publish(EngineState::kWaitingForPerson, true, 0, 0, 0, 0);
    figures = counters.Read();
    EXPECT_DOUBLE_EQ(figures.carSeconds, 8 * 600.0);
    EXPECT_DOUBLE_EQ(figures.earningCarSeconds, 7 * 600.0);
    EXPECT_EQ(figures.personNeededFor, "a captcha");
    counters.Publish(EngineState::kPlaying, true, 1, 5, 4, 4);
    EXPECT_EQ(counters.Read().personNeededFor, "");
}

}  // namespace
}  // namespace kelvarin::test
