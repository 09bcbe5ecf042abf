/*
 * Adds a scaled steady-clock interval to a wall-clock start, so a later change of the system time
 * does not make the game's time jump.
 */
#include "game/world_clock.h"

namespace kelvarin::sandbox {

// A scale of zero, a negative one or NaN fails the comparison and becomes 1.0.
ScaledClock::ScaledClock(double scale)
    : scale_(scale > 0 ? scale : 1.0),
      startEpoch_(std::chrono::duration_cast<std::chrono::seconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count()),
      startSteady_(std::chrono::steady_clock::now()) {}

int64_t ScaledClock::Now() const {
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - startSteady_;
    return startEpoch_ + static_cast<int64_t>(elapsed.count() * scale_);
}

}  // namespace kelvarin::sandbox
