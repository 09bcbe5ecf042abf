#pragma once

namespace kelvarin::cli {

// Sets the C library's allocator up for a long-running process of which a user may run a
// thousand side by side: one heap for every thread instead of one more per thread that
// allocates, and free memory at the heap's top handed back to the system soon rather than
// kept. Call first thing in main, before any thread starts.
void MakeHeapFrugal();

}  // namespace kelvarin::cli
