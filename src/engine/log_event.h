#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace kelvarin {

// How much a log line matters, numbered as syslog's priorities, which the systemd journal
// reads from a "<N>" at the start of a line.
enum class LogLevel : int {
    kError = 3,    // what will not happen until someone acts: no move possible, a person needed
    kWarning = 4,  // a fault met and tried again: a call without a good answer, a refusal
    kNotice = 5,   // worth seeing, nothing wrong: an update offered
    kInfo = 6,     // the play
};

// "error", "warning", "notice", "info".
const char* LogLevelName(LogLevel level);

// One figure of a logged event, for a log collector: a number or a text.
struct LogField {
    std::string name;
    std::variant<std::int64_t, std::string> value;

    bool operator==(const LogField&) const = default;
};

// One line of the engine's log with its level and, for the events that have them, their
// figures ("event" names the kind: "move", "report", "ticket", "game_error" ...). message is
// the line as the panel shows it.
struct LogEvent {
    LogLevel level = LogLevel::kInfo;
    std::string message;
    std::vector<LogField> fields;
};

}  // namespace kelvarin
