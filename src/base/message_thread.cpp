/*
 * Runs posted work and timer ticks one at a time on a single thread. Other threads change the
 * queue, the quit flag or the timer under one mutex and then notify the loop. Work and ticks run
 * with that mutex released, so they may themselves post, quit or set the timer.
 */
#include "base/message_thread.h"

namespace kelvarin {

MessageLoop::MessageLoop(Clock& clock) : clock_(clock) {}

// Work still queued runs before this returns. Must not happen on the loop's own thread: Join would
// skip the wait, and destroying a joinable std::thread ends the program.
MessageLoop::~MessageLoop() {
    Quit();
    Join();
}

// Call once. The callbacks are stored before the thread exists, so the loop reads them without the
// lock.
void MessageLoop::Start(std::function<void()> onTick, std::function<void()> atExit) {
    onTick_ = std::move(onTick);
    atExit_ = std::move(atExit);
    thread_ = std::thread([this] {
        Loop();
        if (atExit_) {
            atExit_();
        }
    });
}

bool MessageLoop::Post(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        if (quitting_) {
            return false;
        }
        queue_.push_back(std::move(work));
    }
    wake_.notify_one();
    return true;
}

void MessageLoop::Quit() {
    {
        std::lock_guard lock(mutex_);
        quitting_ = true;
    }
    wake_.notify_one();
}

void MessageLoop::Join() {
    // A thread cannot join itself, so a call from the loop's own work returns without waiting.
    if (thread_.joinable() && !IsLoopThread()) {
        thread_.join();
    }
}

void MessageLoop::SetTimer(Clock::Duration period) {
    {
        std::lock_guard lock(mutex_);
        timerRunning_ = true;
        ++timerGeneration_;
        // At least 1 ms: NextTickAt divides by the period, and the catch-up in Loop would never
        // end with zero.
        period_ = std::max(period, Clock::Duration{1});
        lastTick_ = clock_.Now();
        nextTick_ = lastTick_ + period_;
    }
    wake_.notify_one();
}

void MessageLoop::KillTimer() {
    {
        std::lock_guard lock(mutex_);
        timerRunning_ = false;
        ++timerGeneration_;
    }
    wake_.notify_one();
}

void MessageLoop::NextTickAt(Clock::TimePoint until) {
    {
        std::lock_guard lock(mutex_);
        if (!timerRunning_) {
            return;
        }
        // Stay on the grid, so that moving the tick changes when ticks come, not which tick
        // sees a given moment first.
        auto periods = until > lastTick_ ? (until - lastTick_) / period_ : 0;
        // Rounds up to the grid: with a 1 s period and the last tick at 10.0, 12.3 gives 13.0,
        // while 12.0 stays 12.0. Anything up to 10.0 gives 11.0.
        if (lastTick_ + periods * period_ < until) {
            ++periods;
        }
        nextTick_ = lastTick_ + std::max<decltype(periods)>(periods, 1) * period_;
        ++timerGeneration_;  // a loop asleep until a later tick wakes and sees the new one
    }
    wake_.notify_one();
}

bool MessageLoop::TimerRunning() const {
    std::lock_guard lock(mutex_);
    return timerRunning_;
}

void MessageLoop::Loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!queue_.empty()) {
            std::function<void()> work = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            work();
            work = nullptr;  // what the work holds goes on this side of the lock
            lock.lock();
            continue;
        }
        // Looked at only when the queue is empty, so work accepted before Quit still runs; a tick
        // due by now is dropped.
        if (quitting_) {
            return;
        }
        if (timerRunning_) {
            const Clock::TimePoint now = clock_.Now();
            if (now >= nextTick_) {
                // One tick however many periods went by; the next one stays on the grid.
                while (nextTick_ <= now) {
                    // With a 1 s period, a tick due at 11.0 and seen at 13.4 leaves lastTick_ at
                    // 13.0 and nextTick_ at 14.0. Done before unlocking, so that a timer change
                    // made by onTick_ is not overwritten.
                    lastTick_ = nextTick_;
                    nextTick_ += period_;
                }
                lock.unlock();
                if (onTick_) {
                    onTick_();
                }
                lock.lock();
                continue;
            }
        }
        const Clock::TimePoint deadline = timerRunning_ ? nextTick_ : Clock::TimePoint::max();
        // Copied under the same lock as the deadline, so any later timer change ends the wait and
        // the deadline is worked out again.
        const std::uint64_t seenTimer = timerGeneration_;
        clock_.WaitUntil(wake_, lock, deadline, [this, seenTimer] {
            return !queue_.empty() || quitting_ || timerGeneration_ != seenTimer;
        });
    }
}

}  // namespace kelvarin
