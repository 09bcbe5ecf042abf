#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>

#include "engine/engine_display.h"

namespace kelvarin::week {

// A view that keeps no display: it counts the log lines and, when given a stream, writes them
// there with the game time of each, so that a long run costs no memory for its log.
class TallyView : public EngineDisplay {
public:
    // stamp: the time text written before each line.
    void WriteTo(std::ostream* out, std::function<std::string()> stamp);
    size_t lines() const;
    // A line of the run's own into the same stream, stamped alike; not counted as a log line.
    void Note(const std::string& text);

    void AddLog(const std::string& message) override;
    void ShowUserInfo(const Friend& userInfo) override;

private:
    mutable std::mutex mutex_;
    std::ostream* out_ = nullptr;
    std::function<std::string()> stamp_;
    size_t lines_ = 0;
};

}  // namespace kelvarin::week
