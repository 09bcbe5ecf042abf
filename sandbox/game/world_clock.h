#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace kelvarin::sandbox {

// The game server's clock, in seconds since 1970. The world reads nothing else, so tests can
// set its time directly and the sandbox can run it faster than real time.
class WorldClock {
public:
    virtual ~WorldClock() = default;
    virtual int64_t Now() const = 0;
};

// Real time, scaled: it starts at the wall-clock time of its creation and then runs `scale`
// times as fast as real time.
class ScaledClock : public WorldClock {
public:
    explicit ScaledClock(double scale);
    int64_t Now() const override;
    double scale() const { return scale_; }

private:
    double scale_;
    int64_t startEpoch_;
    std::chrono::steady_clock::time_point startSteady_;
};

// A clock that moves only when told to.
class ManualClock : public WorldClock {
public:
    explicit ManualClock(int64_t now) : now_(now) {}
    int64_t Now() const override { return now_.load(); }
    void Set(int64_t now) { now_.store(now); }
    void Advance(int64_t seconds) { now_.fetch_add(seconds); }

private:
    std::atomic<int64_t> now_;
};

}  // namespace kelvarin::sandbox
