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

// A thread with its own first-in first-out queue of work and one periodic timer. Posted work
// goes before timer ticks; a tick that comes due while work runs is delivered once when it
// returns, so ticks never pile up behind slow work. All waiting goes through the injected
// clock.
class MessageLoop {
public:
    explicit MessageLoop(Clock& clock);
    ~MessageLoop();
    MessageLoop(const MessageLoop&) = delete;
    MessageLoop& operator=(const MessageLoop&) = delete;

    // Runs the loop on a new thread; onTick (when given) gets every tick of the timer.
    // atExit, when given, runs on the loop's thread once the loop has quit, as its last work.
    void Start(std::function<void()> onTick, std::function<void()> atExit = {});
    // Queues work; false once the loop has been told to quit.
    bool Post(std::function<void()> work);
    // The work queued before this still runs, none queued after it; then the loop ends.
    void Quit();
    // Waits for the loop to end (after Quit).
    void Join();

    // The periodic timer. Setting it again restarts it.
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
    std::function<void()> onTick_;
    std::function<void()> atExit_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool quitting_ = false;
    bool timerRunning_ = false;
    std::uint64_t timerGeneration_ = 0;  // changes with every SetTimer and KillTimer
    Clock::Duration period_{0};
    Clock::TimePoint lastTick_{};  // the grid's moment of the last tick, or the timer's start
    Clock::TimePoint nextTick_{};
    std::thread thread_;
};

// A message loop whose owner speaks to it in messages of one type (an enum class of what
// the thread answers, or a small record); each is handed to the message handler in the order
// posted.
template <typename Message>
class MessageThread {
public:
    using Handler = std::function<void(const Message&)>;

    explicit MessageThread(Clock& clock) : loop_(clock) {}

    void Start(Handler onMessage, std::function<void()> onTick = {},
               std::function<void()> atExit = {}) {
        onMessage_ = std::move(onMessage);
        loop_.Start(std::move(onTick), std::move(atExit));
    }
    // False once the thread has been told to quit: the message is dropped.
    bool Post(Message message) {
        return loop_.Post([this, message] { onMessage_(message); });
    }
    // Work to run on the thread in its turn among the messages; false once the thread has been
    // told to quit: the work is dropped.
    bool PostWork(std::function<void()> work) { return loop_.Post(std::move(work)); }
    void Quit() { loop_.Quit(); }
    void Join() { loop_.Join(); }

    void SetTimer(Clock::Duration period) { loop_.SetTimer(period); }
    void KillTimer() { loop_.KillTimer(); }
    bool TimerRunning() const { return loop_.TimerRunning(); }
    void NextTickAt(Clock::TimePoint until) { loop_.NextTickAt(until); }

    bool IsLoopThread() const { return loop_.IsLoopThread(); }
    Clock& clock() const { return loop_.clock(); }

private:
    Handler onMessage_;
    MessageLoop loop_;  // last: its thread ends before the handler goes
};

}  // namespace kelvarin
