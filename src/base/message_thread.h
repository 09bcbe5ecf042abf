#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "base/clock.h"

namespace kelvarin {

// Message numbers shared with the windows' conventions.
constexpr unsigned WM_QUIT = 0x0012;
constexpr unsigned WM_TIMER = 0x0113;
constexpr unsigned WM_USER = 0x0400;

struct ThreadMessage {
    unsigned message = 0;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
};

// A thread with its own first-in first-out message queue and one periodic timer. Posted
// messages go before timer ticks; a tick that comes due while a handler runs is delivered
// once when it returns, so ticks never pile up behind slow work. All waiting goes through
// the injected clock.
class MessageThread {
public:
    using Handler = std::function<void(const ThreadMessage&)>;

    explicit MessageThread(Clock& clock);
    ~MessageThread();
    MessageThread(const MessageThread&) = delete;
    MessageThread& operator=(const MessageThread&) = delete;

    // Runs the loop on a new thread; the handler gets every message but WM_QUIT. atExit, when
    // given, runs on the loop's thread after WM_QUIT, as the thread's last work.
    void Start(Handler handler, std::function<void()> atExit = {});
    // Queues a message; false once the thread has been told to quit.
    bool Post(unsigned message, std::uintptr_t wParam = 0, std::intptr_t lParam = 0);
    // Queues WM_QUIT: the messages before it are still handled, none after it.
    void Quit();
    // Waits for the loop to end (after Quit).
    void Join();

    // The periodic timer; its ticks arrive as WM_TIMER. Setting it again restarts it.
    void SetTimer(Clock::Duration period);
    void KillTimer();
    bool TimerRunning() const;
    // The next tick comes at the first moment of the timer's grid at or after `until`, but
    // never before the one that follows the last tick: an idle loop then sleeps through the
    // ticks that would find nothing to do, and a moment brought forward again gets its tick.
    void NextTickAt(Clock::TimePoint until);

    bool IsLoopThread() const { return std::this_thread::get_id() == thread_.get_id(); }
    Clock& clock() const { return clock_; }

private:
    void Loop();

    Clock& clock_;
    Handler handler_;
    std::function<void()> atExit_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<ThreadMessage> queue_;
    bool quitting_ = false;
    bool timerRunning_ = false;
    std::uint64_t timerGeneration_ = 0;  // changes with every SetTimer and KillTimer
    Clock::Duration period_{0};
    Clock::TimePoint lastTick_{};  // the grid's moment of the last tick, or the timer's start
    Clock::TimePoint nextTick_{};
    std::thread thread_;
};

}  // namespace kelvarin
