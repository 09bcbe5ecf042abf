#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "base/clock.h"
#include "engine/engine_display.h"

namespace kelvarin::test {

// One display call as the engine made it.
struct ViewCall {
    double at = 0;  // seconds after the clock's start
    std::string
        what;  // "log", "userinfo", "scene", "friends", "cars", "carrow", "earnings", "marks"
    std::string text;  // the log line; "own"/"other" for a scene; a count for the lists
};

// Records every display call with the clock's time; keeps copies of the last figures.
class RecordingView : public EngineDisplay {
public:
    // elapsed: seconds since the test's start on the engine's clock.
    explicit RecordingView(std::function<double()> elapsed);

    void AddLog(const std::string& message) override;
    // Recorded as AddLog records the message, and kept whole besides.
    void AddLogEvent(const LogEvent& event) override;
    void ShowUserInfo(const Friend& userInfo) override;
    void ShowPark(const Park& park, bool own) override;
    void ShowFriends(const FriendList& friends) override;
    void ShowCarList(const CarList& cars, std::int64_t serverNow) override;
    void UpdateCarRow(const Car& car, std::int64_t serverNow) override;
    void ShowEarnings(const CarList& cars, const Park& ownPark, std::int64_t serverNow) override;
    void MarkReportTargets(const ReportMarks& marks) override;

    std::vector<ViewCall> Calls() const;
    std::vector<std::string> Logs() const;
    // The log lines with their levels and figures, in order.
    std::vector<LogEvent> LogEvents() const;
    // The times of the log lines equal to text.
    std::vector<double> LogTimes(const std::string& text) const;
    size_t Count(const std::string& what) const;
    Friend LastUserInfo() const;
    void Clear();

    // Runs on the engine thread after each call has been recorded.
    std::function<void(const ViewCall&)> onCall;

private:
    void Record(std::string what, std::string text);

    std::function<double()> elapsed_;
    mutable std::mutex mutex_;
    std::vector<ViewCall> calls_;
    std::vector<LogEvent> events_;
    Friend lastUserInfo_;
};

}  // namespace kelvarin::test
