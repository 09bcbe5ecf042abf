#include "game/server_time.h"

#include <algorithm>
#include <chrono>
#include <limits>

namespace kelvarin {

std::atomic<std::int32_t> serverTimeOffset{0};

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
    const std::int64_t offset =
        std::clamp<std::int64_t>(localNow - serverTime, std::numeric_limits<std::int32_t>::min(),
                                 std::numeric_limits<std::int32_t>::max());
    serverTimeOffset.store(static_cast<std::int32_t>(offset), std::memory_order_relaxed);
}

}  // namespace kelvarin
