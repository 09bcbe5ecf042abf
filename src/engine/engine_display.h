#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/log_event.h"
#include "game/records.h"

namespace kelvarin {

// Friends to mark or unmark as report targets, by uid: reportable or not; no value leaves the
// friend's row as it is.
using ReportMarks = std::map<std::string, std::optional<bool>>;

// The marks of the friend records as they stand now; a null record leaves its row.
inline ReportMarks MarksOf(const std::map<std::string, const Friend*>& targets) {
    ReportMarks marks;
    for (const auto& [uid, record] : targets) {
        marks[uid] = record != nullptr ? std::optional<bool>(record->reportable) : std::nullopt;
    }
    return marks;
}

// A deep copy of a list of records, for a display that keeps what it was shown.
template <typename Record>
std::vector<std::unique_ptr<Record>> CopyRecords(const std::vector<std::unique_ptr<Record>>& list) {
    std::vector<std::unique_ptr<Record>> copy;
    copy.reserve(list.size());
    for (const auto& record : list) {
        copy.push_back(std::make_unique<Record>(*record));
    }
    return copy;
}

// What the engine shows, told one way: the engine calls these on its own thread and never
// waits for them to be shown. The records passed are the engine's and valid only during the
// call; a display that shows them later, or on another thread, keeps copies. serverNow is the
// game server's time on the engine's clock, for the elapsed-time columns.
class EngineDisplay {
public:
    virtual ~EngineDisplay() = default;

    // One log line, without its time stamp.
    virtual void AddLog(const std::string& message) = 0;
    // The same line with its level and the event's figures; a display that shows only the
    // text leaves it to AddLog.
    virtual void AddLogEvent(const LogEvent& event) { AddLog(event.message); }
    // The user's figures; the display also keeps the user's name as the account's nick.
    virtual void ShowUserInfo(const Friend& userInfo) = 0;
    // The lists. A display without them (a terminal) leaves them out.
    // One park's places; own: it is the user's own park.
    virtual void ShowPark(const Park& /*park*/, bool /*own*/) {}
    virtual void ShowFriends(const FriendList& /*friends*/) {}
    virtual void ShowCarList(const CarList& /*cars*/, std::int64_t /*serverNow*/) {}
    virtual void UpdateCarRow(const Car& /*car*/, std::int64_t /*serverNow*/) {}
    // The earned-gold and time columns of the cars and of the own park's places.
    virtual void ShowEarnings(const CarList& /*cars*/, const Park& /*ownPark*/,
                              std::int64_t /*serverNow*/) {}
    virtual void MarkReportTargets(const ReportMarks& /*marks*/) {}
};

}  // namespace kelvarin
