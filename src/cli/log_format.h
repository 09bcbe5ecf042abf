#pragma once

#include <optional>
#include <string>

#include "base/clock.h"
#include "engine/log_event.h"

namespace kelvarin::cli {

// How the program's lines are written: as text, "[HH:MM:SS] text" or bare, or one JSON object
// a line (time, level, account, message and the event's fields) for a log collector. To the
// systemd journal, either form starts with the level's "<N>", which the journal takes as the
// line's priority and strips.
enum class LogFormat { kText, kJson };

struct LogStyle {
    LogFormat format = LogFormat::kText;
    bool journal = false;  // "<N>" before each line
    bool stamped = true;   // text lines carry the program's own time
};

// "text" or "json"; nothing for anything else.
std::optional<LogFormat> ParseLogFormat(const std::string& text);

// One line, without its line feed. account may be empty (not chosen yet): a JSON line then
// has no account. The time of a JSON line is UTC, RFC 3339 with milliseconds.
std::string FormatLogLine(const LogEvent& event, const LogStyle& style, Clock::TimePoint at,
                          const std::string& account);

// The mark a line written to standard error starts with to carry a level other than an
// error's ("<6>" for kInfo); StderrLog takes it off again.
std::string LevelMark(LogLevel level);

}  // namespace kelvarin::cli
