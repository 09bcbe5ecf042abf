#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace kelvarin::notify {

// What a person is told about.
enum class NoticeEvent {
    kPersonNeeded,  // a captcha or a password is needed to sign in
    kPersonNoLongerNeeded,
    kEngineStopped,  // play ended without being asked to
    kUnhealthy,      // the game has gone without a good answer as long as /healthz counts
    kDailySummary,
};

// "person_needed", "person_no_longer_needed", "engine_stopped", "unhealthy", "daily_summary".
const char* NoticeEventName(NoticeEvent event);

struct Notice {
    NoticeEvent event = NoticeEvent::kPersonNeeded;
    std::uint32_t account = 0;
    std::string reason;     // one line, the program's own words
    std::int64_t time = 0;  // seconds since 1970 (UTC)
    std::string link;       // the answer page's link for this question; empty when none
    // The day's figures of a daily summary: "gold", "moves", "utilization".
    std::map<std::string, std::string> figures;
};

// The fields a template, a command's environment and the JSON body are made of: event,
// account, reason, time (ISO 8601, UTC), link, text (one line for a person), gold, moves,
// utilization (empty unless a summary).
std::map<std::string, std::string> NoticeFields(const Notice& notice);

// The names NoticeFields gives, so that a template naming any other can be refused up front.
const std::map<std::string, std::string>& KnownNoticeFields();

// One line for a person: "Kelvarin: account 10002 needs a person: a captcha to sign in".
std::string NoticeText(const Notice& notice);

// The webhook's own body: {"account":…,"event":…,"link":…,"reason":…,"text":…,"time":…}
// with the summary's figures when there are any.
std::string NoticeJson(const Notice& notice);

}  // namespace kelvarin::notify
