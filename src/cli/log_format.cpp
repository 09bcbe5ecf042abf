/*
 * Turns a log event into one line of text or JSON, with the journal's level mark in front when the
 * style asks for it. FormatLogLine picks the form; the helpers build the JSON object and its time.
 */
#include "cli/log_format.h"

#include <json/value.h>
#include <json/writer.h>

#include <ctime>

#include "base/string_format.h"
#include "base/unicode.h"
#include "engine/log_line.h"

namespace kelvarin::cli {

namespace {

std::string UtcTime(Clock::TimePoint at) {
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
    // Division rounds toward zero, so a time before 1970 needs one second less: -1 ms gives second
    // -1 and, below, 999 ms, which is 23:59:59.999.
    const std::time_t seconds = static_cast<std::time_t>(millis / 1000 - (millis % 1000 < 0));
    std::tm utc{};
    char text[32] = "";
    // A time that cannot be converted gives an empty string, and the JSON line is still written.
    if (::gmtime_r(&seconds, &utc) == nullptr ||
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc) == 0) {
        return "";
    }
    return StringPrintf("%s.%03dZ", text, static_cast<int>(((millis % 1000) + 1000) % 1000));
}

std::string JsonLine(const LogEvent& event, Clock::TimePoint at, const std::string& account) {
    Json::Value line(Json::objectValue);
    // The event's figures first, so that none can stand in for the line's own keys.
    for (const LogField& field : event.fields) {
        if (const auto* number = std::get_if<std::int64_t>(&field.value)) {
            line[field.name] = Json::Int64{*number};
        } else {
            line[field.name] = ReplaceControlCharacters(std::get<std::string>(field.value));
        }
    }
    line["time"] = UtcTime(at);
    line["level"] = LogLevelName(event.level);
    if (!account.empty()) {
        line["account"] = account;
    }
    line["message"] = ReplaceControlCharacters(event.message);
    Json::StreamWriterBuilder builder;
    // No indentation keeps the object on one line, as a log collector reads it; emitUTF8 leaves
    // Chinese text readable instead of escaped.
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, line);
}

}  // namespace

std::optional<LogFormat> ParseLogFormat(const std::string& text) {
    if (text == "text") {
        return LogFormat::kText;
    }
    if (text == "json") {
        return LogFormat::kJson;
    }
    return std::nullopt;
}

std::string LevelMark(LogLevel level) {
    return StringPrintf("<%d>", static_cast<int>(level));
}

std::string FormatLogLine(const LogEvent& event, const LogStyle& style, Clock::TimePoint at,
                          const std::string& account) {
    // The mark stands before the JSON's opening brace too, since the journal looks for it at the
    // line's start.
    std::string line = style.journal ? LevelMark(event.level) : std::string();
    if (style.format == LogFormat::kJson) {
        line += JsonLine(event, at, account);
    } else {
        // `stamped` matters to text alone; a JSON line has its time in any case.
        line += style.stamped ? LogLine(at, event.message) : event.message;
    }
    return line;
}

}  // namespace kelvarin::cli
