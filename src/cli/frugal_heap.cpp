#include "cli/frugal_heap.h"

#include <malloc.h>

namespace kelvarin::cli {
namespace {

// The engine's threads allocate little and seldom; a second arena for them costs a few
// hundred kB of mostly empty pages per process.
constexpr int kArenas = 1;
// Freed memory above this at the heap's top goes back to the system. The start-up's
// parsing (the game's configuration, the first scenes) leaves half a MB or more behind.
constexpr int kTrimThresholdBytes = 64 * 1024;

}  // namespace

void MakeHeapFrugal() {
    mallopt(M_ARENA_MAX, kArenas);
    mallopt(M_TRIM_THRESHOLD, kTrimThresholdBytes);
}

}  // namespace kelvarin::cli
