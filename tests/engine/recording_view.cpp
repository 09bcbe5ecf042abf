/*
 * Stands in for the display and turns each call into a time-stamped record that tests can query.
 * The Show methods and AddLog all pass through Record, which stores the entry and then runs
 * onCall. One mutex guards the records, and the getters return copies, so a test can read while
 * the engine still writes.
 */
#include "recording_view.h"

namespace kelvarin::test {

RecordingView::RecordingView(std::function<double()> elapsed) : elapsed_(std::move(elapsed)) {}

void RecordingView::Record(std::string what, std::string text) {
    ViewCall call{elapsed_(), std::move(what), std::move(text)};
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(call);
    }
    // Runs after the lock is released, because the mutex is not recursive and a hook that calls
    // Calls() or Clear() would otherwise block itself.
    if (onCall) {
        onCall(call);
    }
}

void RecordingView::AddLog(const std::string& message) {
    Record("log", message);
}

void RecordingView::AddLogEvent(const LogEvent& event) {
    {
        std::lock_guard lock(mutex_);
        events_.push_back(event);
    }
    // Takes the lock anew, so it must stay outside the block above. The event is stored first and
    // is already there when onCall runs.
    AddLog(event.message);
}

std::vector<LogEvent> RecordingView::LogEvents() const {
    std::lock_guard lock(mutex_);
    return events_;
}

void RecordingView::ShowUserInfo(const Friend& userInfo) {
    {
        std::lock_guard lock(mutex_);
        lastUserInfo_ = userInfo;
    }
    Record("userinfo", userInfo.name);
}

void RecordingView::ShowPark(const Park& /*park*/, bool own) {
    Record("scene", own ? "own" : "other");
}

void RecordingView::ShowFriends(const FriendList& friends) {
    Record("friends", std::to_string(friends.size()));
}

void RecordingView::ShowCarList(const CarList& cars, std::int64_t /*serverNow*/) {
    Record("cars", std::to_string(cars.size()));
}

void RecordingView::UpdateCarRow(const Car& car, std::int64_t /*serverNow*/) {
    Record("carrow", car.name);
}

void RecordingView::ShowEarnings(const CarList& cars, const Park& /*ownPark*/,
                                 std::int64_t /*serverNow*/) {
    Record("earnings", std::to_string(cars.size()));
}

void RecordingView::MarkReportTargets(const ReportMarks& marks) {
    Record("marks", std::to_string(marks.size()));
}

std::vector<ViewCall> RecordingView::Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<std::string> RecordingView::Logs() const {
    std::vector<std::string> logs;
    // Calls() hands over a copy, so the loop needs no lock.
    for (const ViewCall& call : Calls()) {
        if (call.what == "log") {
            logs.push_back(call.text);
        }
    }
    return logs;
}

std::vector<double> RecordingView::LogTimes(const std::string& text) const {
    std::vector<double> times;
    for (const ViewCall& call : Calls()) {
        if (call.what == "log" && call.text == text) {
            times.push_back(call.at);
        }
    }
    return times;
}

size_t RecordingView::Count(const std::string& what) const {
    size_t count = 0;
    for (const ViewCall& call : Calls()) {
        count += call.what == what ? 1 : 0;
    }
    return count;
}

Friend RecordingView::LastUserInfo() const {
    std::lock_guard lock(mutex_);
    return lastUserInfo_;
}

// The last user info is kept; only calls and events are dropped.
void RecordingView::Clear() {
    std::lock_guard lock(mutex_);
    calls_.clear();
    events_.clear();
}

}  // namespace kelvarin::test
