#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>

#include "base/clock.h"

namespace kelvarin::test {

// Virtual time for engine tests, with a script: At(t, fn) runs fn when the clock reaches t.
// Only the engine thread waits on the clock, so fn runs on the engine thread, between two
// messages or inside one of the engine's pauses, and never with the message thread's lock
// held: it may post messages, quit, or look at the engine's state. Waiting with nothing to do
// jumps straight to the next wake-up or scripted event, so a day passes in moments.
class ScriptClock final : public Clock {
public:
    // 2025-12-16 09:30 in the game's time zone (UTC+8).
    static constexpr std::int64_t kStart = 1765848600;

    explicit ScriptClock(std::int64_t startSeconds = kStart);

    TimePoint Now() const override;
    void SleepFor(Duration duration) override;
    bool WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                   TimePoint deadline, const std::function<bool()>& done) override;

    void At(TimePoint when, std::function<void()> fn);
    // Seconds after the clock's start.
    void After(double seconds, std::function<void()> fn);
    TimePoint Start() const { return start_; }
    // Seconds since the clock's start.
    double Elapsed() const;
    double ElapsedAt(TimePoint point) const;

    // Moves time forward, running the scripted events on the way (engine thread only).
    void Advance(Duration duration);

    // While held, time stands still: the thread that would move it waits until it is
    // released (a waiter on a condition without its lock, so that it can still be posted to).
    // For a test that reads what the engine told and acts on it before the engine,
    // which never waits for the window, plays on.
    void Hold();
    void Release();
    // Each step of time also takes this much real time per virtual minute, so that an engine
    // that never waits for its window cannot outrun what the window shows by hours. Before
    // the engine starts; none by default.
    void SetPace(std::chrono::microseconds realPerMinute) { pace_ = realPerMinute; }

private:
    // Takes the earliest event due at or before limit.
    bool TakeEvent(TimePoint limit, TimePoint& when, std::function<void()>& fn);
    // Waits while the clock is held; `waiterLock`, when given, is the lock a waiter on a
    // condition holds, let go for as long as the clock is held.
    void MoveForwardTo(TimePoint target, std::unique_lock<std::mutex>* waiterLock = nullptr);

    const TimePoint start_;
    std::mutex holdMutex_;
    std::condition_variable released_;
    bool held_ = false;
    std::chrono::microseconds pace_{0};
    std::atomic<std::int64_t> nowMilliseconds_;
    std::mutex eventsMutex_;
    std::multimap<TimePoint, std::function<void()>> events_;
};

}  // namespace kelvarin::test
