/*
 * Turns a Notice into the forms the channels send: one line for a person, a map of named fields,
 * and a JSON document. NoticeText is the base of the other two, which both carry it as "text", and
 * IsoTime gives both the same time format. KnownNoticeFields holds the field names and is also the
 * starting point of the map.
 */
#include "notify/notice.h"

#include <json/value.h>
#include <json/writer.h>

#include <ctime>

namespace kelvarin::notify {

// With no default case, a compiler can warn when a new event lacks its name; the return after the
// switch serves values outside the enumeration.
const char* NoticeEventName(NoticeEvent event) {
    switch (event) {
        case NoticeEvent::kPersonNeeded:
            return "person_needed";
        case NoticeEvent::kPersonNoLongerNeeded:
            return "person_no_longer_needed";
        case NoticeEvent::kEngineStopped:
            return "engine_stopped";
        case NoticeEvent::kUnhealthy:
            return "unhealthy";
        case NoticeEvent::kDailySummary:
            return "daily_summary";
    }
    return "unknown";
}

namespace {

// Always UTC, as the closing Z says: 0 gives "1970-01-01T00:00:00Z".
std::string IsoTime(std::int64_t seconds) {
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    ::gmtime_r(&time, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

// A missing figure reads as empty text, so a summary without "gold" still gives a line, with
// nothing before the word.
std::string Figure(const Notice& notice, const char* name) {
    const auto found = notice.figures.find(name);
    return found == notice.figures.end() ? std::string() : found->second;
}

}  // namespace

std::string NoticeText(const Notice& notice) {
    const std::string account = "Kelvarin: account " + std::to_string(notice.account);
    switch (notice.event) {
        case NoticeEvent::kPersonNeeded:
            return account + " needs a person: " + notice.reason;
        case NoticeEvent::kPersonNoLongerNeeded:
            return account + " no longer needs a person: " + notice.reason;
        case NoticeEvent::kEngineStopped:
            return account + " stopped playing: " + notice.reason;
        case NoticeEvent::kUnhealthy:
            return account + " is not healthy: " + notice.reason;
        case NoticeEvent::kDailySummary:
            return account + ", the day: " + Figure(notice, "gold") + " gold, " +
                   Figure(notice, "moves") + " moves, utilization " + Figure(notice, "utilization");
    }
    return account + ": " + notice.reason;
}

std::map<std::string, std::string> NoticeFields(const Notice& notice) {
    // Starts from a copy of the known names. A field added below must be added to
    // KnownNoticeFields too, or CheckTemplate refuses templates that use it.
    std::map<std::string, std::string> fields = KnownNoticeFields();
    fields["event"] = NoticeEventName(notice.event);
    fields["account"] = std::to_string(notice.account);
    fields["reason"] = notice.reason;
    fields["time"] = IsoTime(notice.time);
    fields["link"] = notice.link;
    fields["text"] = NoticeText(notice);
    // Only these three figures become fields; NoticeJson passes on whatever the map holds.
    for (const char* figure : {"gold", "moves", "utilization"}) {
        fields[figure] = Figure(notice, figure);
    }
    return fields;
}

const std::map<std::string, std::string>& KnownNoticeFields() {
    // Built once at the first call, so callers may keep the reference. The values are empty on
    // purpose: they are what a field holds until NoticeFields sets it.
    static const std::map<std::string, std::string> kFields = {
        {"event", ""}, {"account", ""}, {"reason", ""}, {"time", ""},        {"link", ""},
        {"text", ""},  {"gold", ""},    {"moves", ""},  {"utilization", ""},
    };
    return kFields;
}

std::string NoticeJson(const Notice& notice) {
    Json::Value body(Json::objectValue);
    body["event"] = NoticeEventName(notice.event);
    body["account"] = notice.account;
    body["reason"] = notice.reason;
    body["time"] = IsoTime(notice.time);
    body["link"] = notice.link;
    body["text"] = NoticeText(notice);
    // Without figures the member is left out altogether rather than written as an empty object.
    if (!notice.figures.empty()) {
        Json::Value figures(Json::objectValue);
        for (const auto& [name, value] : notice.figures) {
            figures[name] = value;
        }
        body["figures"] = figures;
    }
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    writer["emitUTF8"] = true;
    return Json::writeString(writer, body);
}

}  // namespace kelvarin::notify
