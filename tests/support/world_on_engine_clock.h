#pragma once

#include <cstdint>

#include "base/clock.h"
#include "game/world_clock.h"

namespace kelvarin::test {

// The sandbox world's time is the engine's clock, so a virtual clock moves both together.
class WorldOnEngineClock : public sandbox::WorldClock {
public:
    explicit WorldOnEngineClock(const Clock& clock) : clock_(clock) {}
    std::int64_t Now() const override { return clock_.NowSeconds(); }

private:
    const Clock& clock_;
};

}  // namespace kelvarin::test
