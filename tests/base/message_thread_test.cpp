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

// Collects what the loop delivered, with the clock's time of each delivery.
struct Recorder {
    std::mutex mutex;
    std::vector<ThreadMessage> messages;
    std::vector<Clock::TimePoint> times;

    void Add(const ThreadMessage& message, Clock::TimePoint at) {
        std::lock_guard lock(mutex);
        messages.push_back(message);
        times.push_back(at);
    }
    std::vector<unsigned> Numbers() {
        std::lock_guard lock(mutex);
        std::vector<unsigned> numbers;
        for (const auto& m : messages) {
            numbers.push_back(m.message);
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
    MessageThread thread(clock);
    Recorder recorder;
    std::promise<void> gate;
    auto opened = gate.get_future().share();
    thread.Start([&](const ThreadMessage& m) {
        opened.wait();
        recorder.Add(m, clock.Now());
    });
    for (unsigned i = 1; i <= 5; ++i) {
        ASSERT_TRUE(thread.Post(WM_USER + i, i * 10, -static_cast<std::intptr_t>(i)));
    }
    thread.Quit();
    EXPECT_FALSE(thread.Post(WM_USER + 99));
    gate.set_value();
    thread.Join();

    EXPECT_EQ(recorder.Numbers(), (std::vector<unsigned>{WM_USER + 1, WM_USER + 2, WM_USER + 3,
                                                         WM_USER + 4, WM_USER + 5}));
    EXPECT_EQ(recorder.messages[2].wParam, 30u);
    EXPECT_EQ(recorder.messages[2].lParam, -3);
}

TEST(MessageThread, TicksOncePerPeriodOnAVirtualClock) {
    VirtualClock clock;
    const auto start = clock.Now();
    MessageThread thread(clock);
    std::atomic<int> ticks{0};
    std::promise<void> done;
    thread.Start([&](const ThreadMessage& m) {
        if (m.message == WM_USER) {
            thread.SetTimer(seconds{1});
        } else if (m.message == WM_TIMER && ++ticks == 86400) {
            thread.KillTimer();
            done.set_value();
        }
    });
    thread.Post(WM_USER);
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
    const std::function<void(VirtualClock&, Clock::TimePoint, MessageThread&, size_t)>& onTick) {
    VirtualClock clock;
    const auto start = clock.Now();
    MessageThread thread(clock);
    Recorder recorder;
    std::promise<void> done;
    thread.Start([&](const ThreadMessage& m) {
        if (m.message == WM_USER) {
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
    thread.Post(WM_USER);
    done.get_future().wait();
    thread.Quit();
    thread.Join();
    return recorder.MillisecondsAfter(start);
}

TEST(MessageThread, ASlowTickIsFollowedByOneTickNotABacklog) {
    const auto times =
        TimesOfFourTicks([](VirtualClock& clock, Clock::TimePoint, MessageThread&, size_t tick) {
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
        [](VirtualClock&, Clock::TimePoint start, MessageThread& thread, size_t tick) {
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
    MessageThread thread(clock);
    Recorder recorder;
    std::promise<void> done;
    thread.Start([&](const ThreadMessage& m) {
        recorder.Add(m, clock.Now());
        if (m.message == WM_USER) {
            thread.SetTimer(seconds{1});
            clock.SleepFor(seconds{3});  // the tick comes due meanwhile
            thread.Post(WM_USER + 1);
            thread.Post(WM_USER + 2);
        } else if (m.message == WM_TIMER) {
            thread.KillTimer();
            done.set_value();
        }
    });
    thread.Post(WM_USER);
    done.get_future().wait();
    thread.Quit();
    thread.Join();
    EXPECT_EQ(recorder.Numbers(),
              (std::vector<unsigned>{WM_USER, WM_USER + 1, WM_USER + 2, WM_TIMER}));
}

TEST(MessageThread, ATimerSetFromOutsideWakesAnIdleLoopOnRealTime) {
    RealClock clock;
    MessageThread thread(clock);
    std::promise<void> ticked;
    std::atomic<bool> once{false};
    thread.Start([&](const ThreadMessage& m) {
        if (m.message == WM_TIMER && !once.exchange(true)) {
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
