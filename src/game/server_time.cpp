#include "game/server_time.h"

#include <chrono>
#include <limits>
#include <mutex>
#include <optional>

namespace kelvarin {

std::atomic<std::int32_t> serverTimeOffset{0};

namespace {

// 2000-01-01 00:00 UTC: no answer of the game can carry an earlier time.
constexpr std::int64_t kEarliestServerTime = 946684800;

// What the clock has learned so far. The engine thread is the only writer in the program;
// the lock keeps tests that run engines side by side honest.
struct ClockLearning {
    std::mutex mutex;
    bool taken = false;
    std::optional<std::int64_t> unconfirmedOffset;
};

ClockLearning& Learning() {
    static ClockLearning learning;
    return learning;
}

bool Near(std::int64_t a, std::int64_t b) {
    return a - b <= kLargestServerTimeStep && b - a <= kLargestServerTimeStep;
}

}  // namespace

std::int64_t LocalNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::int64_t ServerNow(std::int64_t localNow) {
    return localNow - serverTimeOffset.load(std::memory_order_relaxed);
}

std::int64_t ServerNow() {
    return ServerNow(LocalNow());
}

void ApplyServerTime(std::int32_t serverTime, std::int64_t localNow) {
    if (serverTime < kEarliestServerTime) {
        return;
    }
    const std::int64_t offset = localNow - serverTime;
    if (offset < std::numeric_limits<std::int32_t>::min() ||
        offset > std::numeric_limits<std::int32_t>::max()) {
        return;
    }
    ClockLearning& learning = Learning();
    const std::lock_guard lock(learning.mutex);
    const std::int64_t current = serverTimeOffset.load(std::memory_order_relaxed);
    const bool confirmed = learning.unconfirmedOffset && Near(offset, *learning.unconfirmedOffset);
    if (learning.taken && !Near(offset, current) && !confirmed) {
        learning.unconfirmedOffset = offset;
        return;
    }
    learning.taken = true;
    learning.unconfirmedOffset.reset();
    serverTimeOffset.store(static_cast<std::int32_t>(offset), std::memory_order_relaxed);
}

void ResetServerTime() {
    ClockLearning& learning = Learning();
    const std::lock_guard lock(learning.mutex);
    learning.taken = false;
    learning.unconfirmedOffset.reset();
    serverTimeOffset.store(0, std::memory_order_relaxed);
}

}  // namespace kelvarin
