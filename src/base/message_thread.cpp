#include "base/message_thread.h"

namespace kelvarin {

MessageThread::MessageThread(Clock& clock) : clock_(clock) {}

MessageThread::~MessageThread() {
    Quit();
    Join();
}

void MessageThread::Start(Handler handler, std::function<void()> atExit) {
    handler_ = std::move(handler);
    atExit_ = std::move(atExit);
    thread_ = std::thread([this] {
        Loop();
        if (atExit_) {
            atExit_();
        }
    });
}

bool MessageThread::Post(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
    {
        std::lock_guard lock(mutex_);
        if (quitting_) {
            return false;
        }
        queue_.push_back({message, wParam, lParam});
        if (message == WM_QUIT) {
            quitting_ = true;
        }
    }
    wake_.notify_one();
    return true;
}

void MessageThread::Quit() {
    Post(WM_QUIT);
}

void MessageThread::Join() {
    if (thread_.joinable() && !IsLoopThread()) {
        thread_.join();
    }
}

void MessageThread::SetTimer(Clock::Duration period) {
    {
        std::lock_guard lock(mutex_);
        timerRunning_ = true;
        ++timerGeneration_;
        period_ = std::max(period, Clock::Duration{1});
        lastTick_ = clock_.Now();
        nextTick_ = lastTick_ + period_;
    }
    wake_.notify_one();
}

void MessageThread::KillTimer() {
    {
        std::lock_guard lock(mutex_);
        timerRunning_ = false;
        ++timerGeneration_;
    }
    wake_.notify_one();
}

void MessageThread::NextTickAt(Clock::TimePoint until) {
    {
        std::lock_guard lock(mutex_);
        if (!timerRunning_) {
            return;
        }
        // Stay on the grid, so that moving the tick changes when ticks come, not which tick
        // sees a given moment first.
        auto periods = until > lastTick_ ? (until - lastTick_) / period_ : 0;
        if (lastTick_ + periods * period_ < until) {
            ++periods;
        }
        nextTick_ = lastTick_ + std::max<decltype(periods)>(periods, 1) * period_;
        ++timerGeneration_;  // a loop asleep until a later tick wakes and sees the new one
    }
    wake_.notify_one();
}

bool MessageThread::TimerRunning() const {
    std::lock_guard lock(mutex_);
    return timerRunning_;
}

void MessageThread::Loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!queue_.empty()) {
            const ThreadMessage message = queue_.front();
            queue_.pop_front();
            if (message.message == WM_QUIT) {
                return;
            }
            lock.unlock();
            handler_(message);
            lock.lock();
            continue;
        }
        if (timerRunning_) {
            const Clock::TimePoint now = clock_.Now();
            if (now >= nextTick_) {
                // One tick however many periods went by; the next one stays on the grid.
                while (nextTick_ <= now) {
                    lastTick_ = nextTick_;
                    nextTick_ += period_;
                }
                lock.unlock();
                handler_({WM_TIMER, 0, 0});
                lock.lock();
                continue;
            }
        }
        const Clock::TimePoint deadline = timerRunning_ ? nextTick_ : Clock::TimePoint::max();
        const std::uint64_t seenTimer = timerGeneration_;
        clock_.WaitUntil(wake_, lock, deadline, [this, seenTimer] {
            return !queue_.empty() || timerGeneration_ != seenTimer;
        });
    }
}

}  // namespace kelvarin
