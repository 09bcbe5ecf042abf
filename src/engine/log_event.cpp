/*
 * Turns a log level into its fixed lowercase name.
 */
#include "engine/log_event.h"

namespace kelvarin {

const char* LogLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::kError:
            return "error";
        case LogLevel::kWarning:
            return "warning";
        case LogLevel::kNotice:
            return "notice";
        case LogLevel::kInfo:
            // Shares the final return with values outside the enum.
            break;
    }
    return "info";
}

}  // namespace kelvarin
