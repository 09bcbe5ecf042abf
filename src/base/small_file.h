#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace kelvarin {

// The whole content of a regular file of at most `limit` bytes. Empty when the file is
// missing, is anything but a regular file (a FIFO put in its place does not block), is
// longer than the limit, or cannot be read.
std::optional<std::string> ReadSmallFile(const std::filesystem::path& path, std::size_t limit);

}  // namespace kelvarin
