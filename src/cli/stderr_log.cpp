#include "cli/stderr_log.h"

#include <chrono>
#include <cstring>

namespace kelvarin::cli {

namespace {

// A line's own "<N>" with N a level this program writes; any other text is the message.
LogLevel TakeLevelMark(std::string& line) {
    if (line.size() >= 3 && line[0] == '<' && line[2] == '>' && line[1] >= '3' && line[1] <= '6') {
        const auto level = static_cast<LogLevel>(line[1] - '0');
        line.erase(0, 3);
        return level;
    }
    return LogLevel::kError;
}

// A line longer than this goes out in parts rather than growing without bound.
constexpr std::size_t kLongestLine = 64 * 1024;

}  // namespace

StderrLog::StderrLog(std::ostream& stream, LogStyle style)
    : stream_(stream), target_(stream.rdbuf()), style_(style) {
    style_.stamped = false;
    stream_.rdbuf(this);
}

StderrLog::~StderrLog() {
    {
        std::lock_guard lock(mutex_);
        if (!pending_.empty()) {
            Emit();
        }
    }
    stream_.rdbuf(target_);
}

void StderrLog::SetStyle(const LogStyle& style) {
    std::lock_guard lock(mutex_);
    style_ = style;
    style_.stamped = false;
}

void StderrLog::SetAccount(const std::string& account) {
    std::lock_guard lock(mutex_);
    account_ = account;
}

void StderrLog::SetClock(const Clock* clock) {
    std::lock_guard lock(mutex_);
    clock_ = clock;
}

StderrLog::int_type StderrLog::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) {
        return traits_type::not_eof(c);
    }
    const char one = traits_type::to_char_type(c);
    std::lock_guard lock(mutex_);
    Take(&one, 1);
    return c;
}

std::streamsize StderrLog::xsputn(const char* text, std::streamsize count) {
    std::lock_guard lock(mutex_);
    Take(text, static_cast<std::size_t>(count));
    return count;
}

int StderrLog::sync() {
    std::lock_guard lock(mutex_);
    return target_->pubsync();
}

void StderrLog::Take(const char* text, std::size_t count) {
    while (count > 0) {
        const char* end = static_cast<const char*>(std::memchr(text, '\n', count));
        const std::size_t part = end != nullptr ? static_cast<std::size_t>(end - text) : count;
        pending_.append(text, part);
        if (end != nullptr || pending_.size() >= kLongestLine) {
            Emit();
        }
        const std::size_t used = end != nullptr ? part + 1 : part;
        text += used;
        count -= used;
    }
}

void StderrLog::Emit() {
    std::string message;
    message.swap(pending_);
    LogEvent event;
    event.level = TakeLevelMark(message);
    event.message = std::move(message);
    std::string line;
    if (!event.message.empty()) {
        const Clock::TimePoint at =
            clock_ != nullptr ? clock_->Now() : std::chrono::system_clock::now();
        line = FormatLogLine(event, style_, at, account_) + '\n';
    } else if (style_.format == LogFormat::kText && !style_.journal) {
        // An empty line parts the usage from the reason on a terminal; in the journal or a
        // collector it would be an empty record.
        line = "\n";
    }
    target_->sputn(line.data(), static_cast<std::streamsize>(line.size()));
    target_->pubsync();
}

}  // namespace kelvarin::cli
