#pragma once

#include <atomic>
#include <cstdint>

namespace kelvarin {

// Local time minus the game server's time, in seconds; set from every answer to the user's
// own scene. Written by the engine thread, read by any thread.
extern std::atomic<std::int32_t> serverTimeOffset;

// The local wall clock in seconds since 1970.
std::int64_t LocalNow();

// The game server's current time for a given local time (the engine passes its own clock's
// reading so that virtual time drives it), and for the wall clock.
std::int64_t ServerNow(std::int64_t localNow);
std::int64_t ServerNow();

// The offset moves by at most this much at once; a larger move waits for a second answer.
inline constexpr std::int64_t kLargestServerTimeStep = 24 * 3600;

// Takes the "server_time" of an own scene answer received at localNow. Every due time of the
// engine hangs on this clock, so one odd answer must not move it by years: a time that is
// missing (0), negative or from before the game could exist is ignored, and an offset more
// than kLargestServerTimeStep away from the one in force is taken only when the next answer
// confirms it. The first time since the start (or ResetServerTime) is taken as it is.
void ApplyServerTime(std::int32_t serverTime, std::int64_t localNow);

// Back to the start: offset 0, no time taken yet and no move waiting for confirmation.
void ResetServerTime();

}  // namespace kelvarin
