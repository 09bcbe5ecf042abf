#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string_view>

namespace kelvarin {

// Replaces the file at `path` with `bytes` so that a reader, a crash or a full disk never
// sees a half-written file: the bytes go to a fresh temporary file in the same folder, are
// flushed to disk and the temporary file is renamed over `path`. On failure the old file
// (if any) is left exactly as it was and the temporary file is removed. The new file gets
// `mode` as its permissions. Safe to call from several threads or processes at once for the
// same path: the last rename wins and every version seen is complete.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         mode_t mode = 0600);

// A save killed between creating its temporary file and the rename leaves that file behind.
// This removes from `folder` the files named as WriteFileAtomically names its temporary
// files whose last change is more than `age` ago; a save in progress (another process, or
// another account) writes its file within moments and keeps it. Returns how many went.
std::size_t RemoveStaleTemporaryFiles(const std::filesystem::path& folder,
                                      std::chrono::seconds age = std::chrono::minutes(1));

}  // namespace kelvarin
