/*
 * Puts a local clock time in front of a log message.
 */
#include "engine/log_line.h"

#include <ctime>

#include "base/string_format.h"

namespace kelvarin {

std::string LogLine(Clock::TimePoint at, const std::string& message) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
    std::tm local{};
    char stamp[16] = "";
    if (::localtime_r(&seconds, &local) == nullptr ||
        std::strftime(stamp, sizeof stamp, "%H:%M:%S", &local) == 0) {
        // After strftime returns 0 the buffer's contents are unspecified, so it is emptied again.
        stamp[0] = '\0';
    }
    return StringPrintf("[%s] %s", stamp, message.c_str());
}

}  // namespace kelvarin
