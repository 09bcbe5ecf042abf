#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <ostream>
#include <string>

#include "engine/engine_view.h"

namespace kelvarin::week {

// A view that keeps no display: it counts the log lines and, when given a stream, writes them
// there with the game time of each, so that a long run costs no memory for its log.
class TallyView : public EngineView {
public:
    // stamp: the time text written before each line.
    void WriteTo(std::ostream* out, std::function<std::string()> stamp);
    size_t lines() const;
    // A line of the run's own into the same stream, stamped alike; not counted as a log line.
    void Note(const std::string& text);

    void AddLog(const std::string& message) override;
    void ShowUserInfo(const Friend& userInfo) override;
    void ShowScene(const Park& scene, bool own) override;
    void ShowFriends(const FriendList& friends) override;
    void ShowCarList(const CarList& cars, std::int64_t serverNow) override;
    void UpdateCarRow(const Car& car, std::int64_t serverNow) override;
    void ShowEarnings(const CarList& cars, const Park& ownScene, std::int64_t serverNow) override;
    void MarkReportTargets(const std::map<std::string, const Friend*>& targets) override;

private:
    mutable std::mutex mutex_;
    std::ostream* out_ = nullptr;
    std::function<std::string()> stamp_;
    size_t lines_ = 0;
};

}  // namespace kelvarin::week
