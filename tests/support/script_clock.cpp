/*
 * Keeps virtual time as an atomic count of milliseconds that moves only when a thread sleeps,
 * advances or waits. Each move first takes the earliest scripted event that is due, steps to its
 * time and runs it with no lock of the clock held. MoveForwardTo is the one place where time
 * changes, and so where pace and hold take effect.
 */
#include "script_clock.h"

#include <thread>

namespace kelvarin::test {

namespace {

std::int64_t ToMilliseconds(Clock::TimePoint point) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(point.time_since_epoch()).count();
}

}  // namespace

ScriptClock::ScriptClock(std::int64_t startSeconds)
    : start_(TimePoint{std::chrono::seconds{startSeconds}}),
      nowMilliseconds_(startSeconds * 1000) {}

Clock::TimePoint ScriptClock::Now() const {
    return TimePoint{std::chrono::milliseconds{nowMilliseconds_.load()}};
}

void ScriptClock::SleepFor(Duration duration) {
    Advance(duration);
}

void ScriptClock::Advance(Duration duration) {
    const TimePoint target = Now() + duration;
    TimePoint when;
    std::function<void()> fn;
    // The queue is read anew each round, so an event that fn adds before target still runs in this
    // call. With events at 1 s and 3 s, Advance by 2 s from 0 runs the first and stops at 2 s.
    while (TakeEvent(target, when, fn)) {
        MoveForwardTo(when);
        fn();
    }
    MoveForwardTo(target);
}

bool ScriptClock::WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                            TimePoint deadline, const std::function<bool()>& done) {
    if (done()) {
        return true;
    }
    TimePoint when;
    std::function<void()> fn;
    // Runs at most one event, so the call can return false before the deadline and the caller has
    // to wait again.
    if (TakeEvent(deadline, when, fn)) {
        MoveForwardTo(when, &lock);
        lock.unlock();
        fn();
        lock.lock();
        return done();
    }
    if (deadline == TimePoint::max()) {
        // With no event and no deadline, only another thread's notification can end the wait.
        cv.wait(lock, done);
        return true;
    }
    MoveForwardTo(deadline, &lock);
    return done();
}

void ScriptClock::At(TimePoint when, std::function<void()> fn) {
    std::lock_guard lock(eventsMutex_);
    // Events with equal times run in the order they were added, as multimap keeps it.
    events_.emplace(when, std::move(fn));
}

void ScriptClock::After(double seconds, std::function<void()> fn) {
    // Counted from the start, not from now.
    At(start_ + std::chrono::milliseconds{static_cast<std::int64_t>(seconds * 1000)},
       std::move(fn));
}

double ScriptClock::Elapsed() const {
    return ElapsedAt(Now());
}

double ScriptClock::ElapsedAt(TimePoint point) const {
    return static_cast<double>(ToMilliseconds(point) - ToMilliseconds(start_)) / 1000.0;
}

bool ScriptClock::TakeEvent(TimePoint limit, TimePoint& when, std::function<void()>& fn) {
    std::lock_guard lock(eventsMutex_);
    if (events_.empty() || events_.begin()->first > limit) {
        return false;
    }
    when = events_.begin()->first;
    fn = std::move(events_.begin()->second);
    events_.erase(events_.begin());
    return true;
}

void ScriptClock::Hold() {
    std::lock_guard lock(holdMutex_);
    held_ = true;
}

void ScriptClock::Release() {
    {
        std::lock_guard lock(holdMutex_);
        held_ = false;
    }
    released_.notify_all();
}

void ScriptClock::MoveForwardTo(TimePoint target, std::unique_lock<std::mutex>* waiterLock) {
    const std::int64_t wanted = ToMilliseconds(target);
    std::int64_t current = nowMilliseconds_.load();
    // Time never runs backwards: an event already overdue runs at the current time.
    if (current >= wanted) {
        return;
    }
    if (pace_.count() > 0) {
        // At 6000 microseconds a minute, a step of 10 minutes (600000 ms) sleeps 60 ms.
        std::this_thread::sleep_for(pace_ * (wanted - current) / 60000);
    }
    // Time moves under the hold's lock, so that none passes once Hold has returned.
    std::unique_lock hold(holdMutex_);
    // Checked again after the locks are retaken, since Hold may have been called in between.
    while (held_) {
        if (waiterLock == nullptr) {
            released_.wait(hold, [this] { return !held_; });
            break;
        }
        // A waiter's own lock is let go while the clock is held: whoever holds the clock may
        // post to the waiter meanwhile (and would otherwise wait for it for ever).
        hold.unlock();
        waiterLock->unlock();
        {
            std::unique_lock released(holdMutex_);
            released_.wait(released, [this] { return !held_; });
        }
        waiterLock->lock();
        hold.lock();
    }
    current = nowMilliseconds_.load();
    // Another thread may have moved time meanwhile; the exchange is retried only while time is
    // still behind wanted.
    while (current < wanted && !nowMilliseconds_.compare_exchange_weak(current, wanted)) {
    }
}

}  // namespace kelvarin::test
