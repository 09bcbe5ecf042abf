/*
 * Three clocks behind one interface: the system's time, a multiple of real time, and a stored
 * number that moves only through calls on the clock. The real and scaled clocks turn a deadline
 * into a span and sleep on the caller's condition variable; the virtual one moves its own time to
 * the deadline instead.
 */
#include "base/clock.h"

#include <thread>

namespace kelvarin {

namespace {

// Tested for before any arithmetic: wait_for adds its span to the present time, which would
// overflow with one this long.
constexpr Clock::TimePoint kNoDeadline = Clock::TimePoint::max();

std::int64_t ToMilliseconds(Clock::TimePoint point) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(point.time_since_epoch()).count();
}

}  // namespace

std::int64_t Clock::NowSeconds() const {
    return std::chrono::duration_cast<std::chrono::seconds>(Now().time_since_epoch()).count();
}

Clock::TimePoint RealClock::Now() const {
    return std::chrono::system_clock::now();
}

void RealClock::SleepFor(Duration duration) {
    std::this_thread::sleep_for(duration);
}

bool RealClock::WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                          TimePoint deadline, const std::function<bool()>& done) {
    if (deadline == kNoDeadline) {
        cv.wait(lock, done);
        return true;
    }
    // Waiting on the steady clock keeps a change of the system time from stalling the wait.
    const auto span = deadline - Now();
    // A deadline already past becomes a zero wait: done() is still asked and its answer returned.
    return cv.wait_for(lock, std::max(span, decltype(span)::zero()), done);
}

std::unique_ptr<Clock> MakeClock(double timeScale) {
    if (timeScale == 1.0) {
        return std::make_unique<RealClock>();
    }
    return std::make_unique<ScaledClock>(timeScale);
}

ScaledClock::ScaledClock(double factor) : ScaledClock(factor, std::chrono::system_clock::now()) {}

// A factor that is zero, negative or not a number becomes 1, so ToReal never divides by zero and
// time never runs backwards.
ScaledClock::ScaledClock(double factor, TimePoint start)
    : factor_(factor > 0 ? factor : 1.0),
      start_(start),
      realStart_(std::chrono::steady_clock::now()) {}

// The inverse of the scaling in Now(): at factor 60, a minute on this clock is one real second.
std::chrono::steady_clock::duration ScaledClock::ToReal(
    std::chrono::system_clock::duration span) const {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double, std::chrono::system_clock::period>(
            static_cast<double>(span.count()) / factor_));
}

// Worked out afresh from the two starting points, so rounding does not add up over calls. At
// factor 60, two real seconds after the start give start_ plus 120 seconds.
Clock::TimePoint ScaledClock::Now() const {
    const auto real = std::chrono::steady_clock::now() - realStart_;
    const auto scaled = std::chrono::duration<double, std::chrono::steady_clock::period>(
        static_cast<double>(real.count()) * factor_);
    return start_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(scaled);
}

void ScaledClock::SleepFor(Duration duration) {
    std::this_thread::sleep_for(ToReal(duration));
}

bool ScaledClock::WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                            TimePoint deadline, const std::function<bool()>& done) {
    if (deadline == kNoDeadline) {
        cv.wait(lock, done);
        return true;
    }
    const auto span = deadline - Now();
    return cv.wait_for(lock, std::max(ToReal(span), std::chrono::steady_clock::duration::zero()),
                       done);
}

VirtualClock::VirtualClock(TimePoint start) : nowMilliseconds_(ToMilliseconds(start)) {}

Clock::TimePoint VirtualClock::Now() const {
    return TimePoint{std::chrono::milliseconds{nowMilliseconds_.load()}};
}

// Returns at once and notifies nobody; a thread waiting without a deadline sleeps on.
void VirtualClock::SleepFor(Duration duration) {
    Advance(duration);
}

bool VirtualClock::WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                             TimePoint deadline, const std::function<bool()>& done) {
    // A condition that already holds must not cost simulated time.
    if (done()) {
        return true;
    }
    if (deadline == kNoDeadline) {
        cv.wait(lock, done);
        return true;
    }
    MoveForwardTo(deadline);
    return done();
}

void VirtualClock::Advance(Duration duration) {
    nowMilliseconds_ += duration.count();
}

void VirtualClock::Set(TimePoint now) {
    nowMilliseconds_ = ToMilliseconds(now);
}

// Never moves time back, unlike Set. A failed exchange reloads current, so waiters with deadlines
// 5 and 8 leave the time at 8 in either order.
void VirtualClock::MoveForwardTo(TimePoint target) {
    const std::int64_t wanted = ToMilliseconds(target);
    std::int64_t current = nowMilliseconds_.load();
    while (current < wanted && !nowMilliseconds_.compare_exchange_weak(current, wanted)) {
    }
}

}  // namespace kelvarin
