/*
 * Writes the port in decimal through WriteFileAtomically and turns a failure into a message.
 */
#include "cli/metrics_port_file.h"

#include <cerrno>
#include <cstring>

#include "base/atomic_file.h"

namespace kelvarin::cli {

bool WriteMetricsPortFile(const std::filesystem::path& file, std::uint16_t port,
                          std::string& error) {
    // Cleared so that a stale errno from an earlier call is not given as the reason.
    errno = 0;
    if (WriteFileAtomically(file, std::to_string(port) + "\n", 0644)) {
        return true;
    }
    // Saved before the string building below can change it.
    const int why = errno;
    error = "cannot write the metrics port to " + file.string() +
            (why != 0 ? std::string(": ") + std::strerror(why) : std::string());
    return false;
}

}  // namespace kelvarin::cli
