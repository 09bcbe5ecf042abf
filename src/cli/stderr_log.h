#pragma once

#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>

#include "base/clock.h"
#include "cli/log_format.h"

namespace kelvarin::cli {

// Standard error as the program's second log: while it lives, whatever is written to the
// stream goes out a whole line at a time in the log's style. A line that begins with a
// LevelMark takes that level (the mark itself is taken off); any other line is an error, as
// most of what the program says there is why it stops or what it refuses. Threads may write
// at once (the pieces of one << chain are not kept together, as they never were on an
// unbuffered standard error). Its text lines never carry the program's time: they did not
// before the log had levels, and scripts read them as they are.
class StderrLog final : public std::streambuf {
public:
    // Takes over stream's buffer until destroyed; lines go to that buffer.
    StderrLog(std::ostream& stream, LogStyle style);
    ~StderrLog() override;
    StderrLog(const StderrLog&) = delete;
    StderrLog& operator=(const StderrLog&) = delete;

    void SetStyle(const LogStyle& style);
    void SetAccount(const std::string& account);
    // The clock of the lines' times; the system's until set. It must outlive this log or be
    // replaced.
    void SetClock(const Clock* clock);

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

private:
    void Take(const char* text, std::size_t count);  // with mutex_ held
    void Emit();                                     // with mutex_ held

    std::ostream& stream_;
    std::streambuf* const target_;
    std::mutex mutex_;
    LogStyle style_;
    std::string account_;
    const Clock* clock_ = nullptr;
    std::string pending_;  // the line begun
};

}  // namespace kelvarin::cli
