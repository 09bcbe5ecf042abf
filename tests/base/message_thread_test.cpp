#include "base/message_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <vector>

namespace kelvarin {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// A message with a number and two values; ticks of the timer are recorded as kTick.
struct TestMessage {
    unsigned number = 0;
    std::uintptr_t first = 0;
    std::intptr_t second = 0;
};
constexpr unsigned kFirst = 0x400;
constexpr unsigned kTick = 0x113;
using TestThread = MessageThread<TestMessage>;

// Starts the thread with one handler for its messages and its ticks.
void StartWith(TestThread& thread, const std::function<void(const TestMessage&)>& handle) {
    thread.Start(handle, [handle] { handle(TestMessage{kTick}); });
}

// Collects what the loop delivered, with the clock's time of each delivery.
struct Recorder {
    std::mutex mutex;
    std::vector<TestMessage> messages;
    std::vector<Clock::TimePoint> times;

    void Add(const TestMessage& message, Clock::TimePoint at) {
        std::lock_guard lock(mutex);
        messages.push_back(message);
        times.push_back(at);
    }
    std::vector<unsigned> Numbers() {
        std::lock_guard lock(mutex);
        std::vector<unsigned> numbers;
        for (const auto& m : messages) {
            numbers.push_back(m.number);
        }
        return numbers;
    }
    std::vector<std::int64_t> MillisecondsAfter(Clock::TimePoint start) {
        std::lock_guard lock(mutex);
        std::vector<std::int64_t> offsets;
        for (const auto t : times) {
            offsets.push_back(std::chrono::duration_cast<milliseconds>(t - start).count());
        }
        return offsets;
    }
};

TEST(MessageThread, DeliversPostedMessagesInOrderUntilQuit) {
    VirtualClock clock;
    TestThread thread(clock);
    Recorder recorder;
    std::promise<void> gate;
    auto opened = gate.get_future().share();
    StartWith(thread, [&](const TestMessage& m) {
        opened.wait();
        recorder.Add(m, clock.Now());
    });
    for (unsigned i = 1; i <= 5; ++i) {
        ASSERT_TRUE(thread.Post({kFirst + i, i * 10, -static_cast<std::intptr_t>(i)}));
    }
    thread.Quit();
    EXPECT_FALSE(thread.Post({kFirst + 99}));
    gate.set_value();
    thread.Join();

    EXPECT_EQ(recorder.Numbers(),
              (std::vector<unsigned>{kFirst + 1, kFirst + 2, kFirst + 3, kFirst + 4, kFirst + 5}));
    EXPECT_EQ(recorder.messages[2].first, 30u);
    EXPECT_EQ(recorder.messages[2].second, -3);
}

TEST(MessageThread, TicksOncePerPeriodOnAVirtualClock) {
    VirtualClock clock;
    const auto start = clock.Now();
    TestThread thread(clock);
    std::atomic<int> ticks{0};
    std::promise<void> done;
    StartWith(thread, [&](const TestMessage& m) {
        if (m.number == kFirst) {
            thread.SetTimer(seconds{1});
        } else if (m.number == kTick && ++ticks == 86400) {
            thread.KillTimer();
            done.set_value();
        }
    });
    thread.Post({kFirst});
    done.get_future().wait();
    thread.Quit();
    thread.Join();
    EXPECT_EQ(ticks.load(), 86400);
    EXPECT_EQ(clock.Now() - start, seconds{86400});
}

// Runs a one-second timer on a virtual clock for four ticks; onTick(clock, start, n) runs in
// tick n (from 1). Returns the ticks' times in milliseconds after the start; the timer is
// killed in the fourth tick, after onTick.
std::vector<std::int64_t> TimesOfFourTicks(
    const std::function<void(VirtualClock&, Clock::TimePoint, TestThread&, size_t)>& onTick) {
    VirtualClock clock;
    const auto start = clock.Now();
    TestThread thread(clock);
    Recorder recorder;
    std::promise<void> done;
    StartWith(thread, [&](const TestMessage& m) {
        if (m.number == kFirst) {
            thread.SetTimer(seconds{1});
            return;
        }
        recorder.Add(m, clock.Now());
        const size_t count = recorder.Numbers().size();
        onTick(clock, start, thread, count);
        if (count == 4) {
            thread.KillTimer();
            EXPECT_FALSE(thread.TimerRunning());
            thread.NextTickAt(start + seconds{100});  // no timer: nothing to move
            done.set_value();
        }
    });
    thread.Post({kFirst});
    done.get_future().wait();
    thread.Quit();
    thread.Join();
    return recorder.MillisecondsAfter(start);
}

TEST(MessageThread, ASlowTickIsFollowedByOneTickNotABacklog) {
    const auto times =
        TimesOfFourTicks([](VirtualClock& clock, Clock::TimePoint, TestThread&, size_t tick) {
            if (tick == 1) {
                clock.SleepFor(milliseconds{5500});  // a long game call
            }
        });
    // Due at 1 s, 2 s... the tick at 1 s ran until 6.5 s: one tick at once, then back on
    // the one-second grid.
    EXPECT_EQ(times, (std::vector<std::int64_t>{1000, 6500, 7000, 8000}));
}

TEST(MessageThread, AMovedTickKeepsTheGridAndComesNoEarlierThanTheNextOne) {
    const auto times = TimesOfFourTicks(
        [](VirtualClock&, Clock::TimePoint start, TestThread& thread, size_t tick) {
            if (tick == 1) {
                thread.NextTickAt(start + milliseconds{10500});  // between two ticks: the later
            } else if (tick == 2) {
                thread.NextTickAt(start + seconds{30});
                thread.NextTickAt(start + seconds{14});  // brought forward again, on the grid
            } else if (tick == 3) {
                thread.NextTickAt(start + seconds{3});  // already past: the very next tick
            }
        });
    EXPECT_EQ(times, (std::vector<std::int64_t>{1000, 11000, 14000, 15000}));
}

TEST(MessageThread, PostedMessagesGoBeforeADueTick) {
    VirtualClock clock;
    TestThread thread(clock);
    Recorder recorder;
    std::promise<void> done;
    StartWith(thread, [&](const TestMessage& m) {
        recorder.Add(m, clock.Now());
        if (m.number == kFirst) {
            thread.SetTimer(seconds{1});
            clock.SleepFor(seconds{3});  // the tick comes due meanwhile
            thread.Post({kFirst + 1});
            thread.Post({kFirst + 2});
        } else if (m.number == kTick) {
            thread.KillTimer();
            done.set_value();
        }
    });
    thread.Post({kFirst});
    done.get_future().wait();
    thread.Quit();
    thread.Join();
    EXPECT_EQ(recorder.Numbers(), (std::vector<unsigned>{kFirst, kFirst + 1, kFirst + 2, kTick}));
}

TEST(MessageThread, ATimerSetFromOutsideWakesAnIdleLoopOnRealTime) {
    RealClock clock;
    TestThread thread(clock);
    std::promise<void> ticked;
    std::atomic<bool> once{false};
    StartWith(thread, [&](const TestMessage& m) {
        if (m.number == kTick && !once.exchange(true)) {
            thread.KillTimer();
            ticked.set_value();
        }
    });
    thread.SetTimer(milliseconds{10});
    ticked.get_future().wait();
    EXPECT_FALSE(thread.TimerRunning());
}

TEST(Clocks, ScaledTimeRunsFasterAndVirtualTimeOnlyWhenAsked) {
    ScaledClock scaled(1000.0);
    const auto before = scaled.Now();
    std::this_thread::sleep_for(milliseconds{20});
    EXPECT_GE(scaled.Now() - before, seconds{20});

    VirtualClock simulated;
    const auto frozen = simulated.Now();
    std::this_thread::sleep_for(milliseconds{5});
    EXPECT_EQ(simulated.Now(), frozen);
    simulated.SleepFor(milliseconds{50});
    EXPECT_EQ(simulated.Now() - frozen, milliseconds{50});
    EXPECT_EQ(simulated.NowSeconds(), 1'700'000'000);
}

}  // namespace
}  // namespace kelvarin
