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

// Takes the "server_time" of an own scene answer received at localNow.
void ApplyServerTime(std::int32_t serverTime, std::int64_t localNow);

}  // namespace kelvarin
