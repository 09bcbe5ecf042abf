#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace kelvarin::cli {

// --metrics-port-file: the port the metrics server bound, as one line, so that whoever
// started the program with port 0 finds it without reading standard error. The file is
// replaced whole (a reader never sees half a number) and readable by all: a port is no
// secret. On failure says why in error.
bool WriteMetricsPortFile(const std::filesystem::path& file, std::uint16_t port,
                          std::string& error);

}  // namespace kelvarin::cli
