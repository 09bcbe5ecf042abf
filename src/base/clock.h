#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace kelvarin {

// Every wait of the engine goes through a Clock, so that tests run a simulated day in
// milliseconds and the sandbox demo can run the game at a multiple of real time.
class Clock {
public:
    using TimePoint = std::chrono::system_clock::time_point;
    using Duration = std::chrono::milliseconds;

    virtual ~Clock() = default;

    // Wall-clock time on this clock.
    virtual TimePoint Now() const = 0;
    // Whole seconds since the epoch, the unit of the game's clock.
    std::int64_t NowSeconds() const;

    virtual void SleepFor(Duration duration) = 0;

    // With lock held on the mutex that guards whatever done() reads: waits until done() is
    // true or the clock reaches deadline (TimePoint::max(): no deadline). Notifying cv wakes
    // the wait. Returns done().
    virtual bool WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                           TimePoint deadline, const std::function<bool()>& done) = 0;
};

// Real time.
class RealClock final : public Clock {
public:
    TimePoint Now() const override;
    void SleepFor(Duration duration) override;
    bool WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                   TimePoint deadline, const std::function<bool()>& done) override;
};

// Time that runs `factor` times as fast as real time, from the moment the clock is made.
class ScaledClock final : public Clock {
public:
    explicit ScaledClock(double factor);
    ScaledClock(double factor, TimePoint start);

    TimePoint Now() const override;
    void SleepFor(Duration duration) override;
    bool WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                   TimePoint deadline, const std::function<bool()>& done) override;

    double factor() const { return factor_; }

private:
    std::chrono::steady_clock::duration ToReal(std::chrono::system_clock::duration span) const;

    double factor_;
    TimePoint start_;
    std::chrono::steady_clock::time_point realStart_;
};

// Real time for a scale of 1, else time that runs that many times as fast (the sandbox demo).
std::unique_ptr<Clock> MakeClock(double timeScale);

// Simulated time for tests: it stands still until someone waits, and a wait with a deadline
// jumps straight to it, so a day of one-second ticks passes as fast as the work allows.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(TimePoint start = TimePoint{std::chrono::seconds{1'700'000'000}});

    TimePoint Now() const override;
    void SleepFor(Duration duration) override;
    bool WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                   TimePoint deadline, const std::function<bool()>& done) override;

    void Advance(Duration duration);
    void Set(TimePoint now);

private:
    void MoveForwardTo(TimePoint target);

    std::atomic<std::int64_t> nowMilliseconds_;
};

}  // namespace kelvarin
