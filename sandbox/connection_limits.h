#pragma once

#include <chrono>
#include <cstddef>

namespace kelvarin::sandbox {

// What one connection may cost the server before it is dropped.
struct ConnectionLimits {
    // A request's line and headers must arrive whole within this time of the server starting
    // to wait for them, however slowly they trickle in.
    std::chrono::milliseconds headerDeadline{5000};
    // ... and within this many bytes.
    size_t headerBytes = 16 * 1024;
    // Workers are started as connections need them, up to this many; more connections wait
    // for a free worker. A thousand clients at once, plus as many stalled ones as the
    // deadline lets live, fit.
    size_t maxWorkers = 1024;
};

}  // namespace kelvarin::sandbox
