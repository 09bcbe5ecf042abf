/*
 * Sums stored earnings into a terminal report or per-account lines. StatsTable works on one
 * history the caller has loaded, adding its hours into local days and then listing the latest 24
 * hours. AllAccountLines loads the history of each account in a settings folder, and the table and
 * the JSON writer both print its result, so they agree on the figures. Earnings are keyed by whole
 * hours since the epoch: seconds are divided by 3600 for a lookup, and hours multiplied again for
 * a label.
 */
#include "cli/stats_table.h"

#include <json/value.h>
#include <json/writer.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <optional>
#include <vector>

#include "base/string_format.h"
#include "settings/account_list.h"

namespace kelvarin::cli {

namespace {

constexpr std::int64_t kSecondsPerHour = 3600;

enum class TimeText { kDay, kHour };

// A time that cannot be converted becomes "?", so one bad hour costs its label and not the table.
// strftime returns 0 when the text does not fit, and the buffer's content is then unspecified,
// hence the length check.
std::string LocalTime(std::int64_t seconds, TimeText what) {
    const std::time_t when = static_cast<std::time_t>(seconds);
    std::tm local{};
    char text[32] = "";
    if (::localtime_r(&when, &local) == nullptr) {
        return "?";
    }
    const std::size_t length = what == TimeText::kDay
                                   ? std::strftime(text, sizeof text, "%Y-%m-%d", &local)
                                   : std::strftime(text, sizeof text, "%m-%d %H:00", &local);
    return length != 0 ? text : "?";
}

std::string Row(const std::string& label, const HourEarnings& h) {
    return StringPrintf("%-16s %14lld %12lld %6lld %8lld %8lld\n", label.c_str(),
                        static_cast<long long>(h.gold), static_cast<long long>(h.exp),
                        static_cast<long long>(h.moves), static_cast<long long>(h.tickets),
                        static_cast<long long>(h.reports));
}

// The first hour of the local day that holds nowSeconds.
std::int64_t LocalDayStartHour(std::int64_t nowSeconds) {
    const std::time_t now = static_cast<std::time_t>(nowSeconds);
    std::tm local{};
    if (::localtime_r(&now, &local) == nullptr) {
        return nowSeconds / kSecondsPerHour;
    }
    local.tm_hour = 0;
    local.tm_min = 0;
    local.tm_sec = 0;
    // -1 makes mktime work out whether summer time held at midnight; keeping the present moment's
    // flag could put the result an hour off on a day the clocks change. In UTC, 1740816900
    // (2025-03-01 08:15) goes back to 1740787200, which is hour 483552.
    local.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&local)) / kSecondsPerHour;
}

// To the second, as the log's lines are stamped.
std::string LocalSecond(std::int64_t seconds) {
    const std::time_t when = static_cast<std::time_t>(seconds);
    std::tm local{};
    char text[32] = "";
    if (::localtime_r(&when, &local) == nullptr ||
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local) == 0) {
        return "?";
    }
    return text;
}

// "2025-03-01T08:15:00Z".
std::string UtcSecond(std::int64_t seconds) {
    const std::time_t when = static_cast<std::time_t>(seconds);
    std::tm utc{};
    char text[32] = "";
    if (::gmtime_r(&when, &utc) == nullptr ||
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc) == 0) {
        return "";
    }
    return text;
}

// When the history file was last written: for a file of a version that did not keep the time
// of the latest event, the nearest there is to it.
std::optional<std::int64_t> WrittenAt(const std::filesystem::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(info.st_mtime);
}

// The first 16 columns are blank; callers skip them with kHeader + 16 and put their own label
// there. The rest must match the widths in Row: "gold" ends at column 31, as 16 + 1 + 14 does.
const char* const kHeader =
    "                           gold   experience  moves  tickets  reports\n";

}  // namespace

std::string StatsTable(const EarningsHistory& history, std::int64_t nowSeconds) {
    std::string out = "per day\n";
    out += StringPrintf("%-16s", "day") + (kHeader + 16);
    // Days are local days, which do not fall on whole multiples of 24 hours since the epoch.
    std::map<std::string, HourEarnings> days;
    HourEarnings total;
    for (const HourEarnings& h : history.Hours()) {
        // The key is year-month-day text, so the map's text order is the order of dates; a "?"
        // label sorts after the digits and comes last.
        AddFigures(days[LocalTime(SaturatingMultiply(h.hour, kSecondsPerHour), TimeText::kDay)], h);
        AddFigures(total, h);
    }
    for (const auto& [day, sum] : days) {
        out += Row(day, sum);
    }
    out += Row("total", total);

    out += "\nlast 24 hours\n";
    out += StringPrintf("%-16s", "hour") + (kHeader + 16);
    const std::int64_t lastHour = nowSeconds / kSecondsPerHour;
    // Both ends are included, which makes 24 rows, the last being the hour still running.
    for (std::int64_t hour = lastHour - 23; hour <= lastHour; ++hour) {
        out += Row(LocalTime(hour * kSecondsPerHour, TimeText::kHour), history.At(hour));
    }
    return out;
}

std::vector<AccountLine> AllAccountLines(const std::filesystem::path& settingsFolder,
                                         std::int64_t nowSeconds) {
    std::vector<std::string> names;
    EnumerateAccounts(settingsFolder, names);
    std::vector<std::uint32_t> accounts;
    for (const std::string& name : names) {
        // Ten digits hold the largest 32-bit number, 4294967295, and cannot overflow stoull; the
        // range check below drops zero and what is still too large, such as 9999999999.
        if (name.find_first_not_of("0123456789") != std::string::npos || name.size() > 10) {
            continue;
        }
        const unsigned long long number = std::stoull(name);
        if (number != 0 && number <= 0xFFFFFFFFull) {
            accounts.push_back(static_cast<std::uint32_t>(number));
        }
    }
    // Names such as "7" and "007" give the same number. unique drops only equal neighbours, so the
    // sort must come first.
    std::sort(accounts.begin(), accounts.end());
    accounts.erase(std::unique(accounts.begin(), accounts.end()), accounts.end());

    const std::int64_t todayHour = LocalDayStartHour(nowSeconds);
    std::vector<AccountLine> lines;
    for (const std::uint32_t uin : accounts) {
        const std::filesystem::path file = EarningsHistoryFile(settingsFolder, uin);
        EarningsHistory history;
        AccountLine line;
        line.account = uin;
        line.damaged = LoadEarningsHistory(file, history) == HistoryLoad::kCorrupt;
        // The end passed is one past the current hour: at hour 483560 of a day that began at
        // 483552, the bounds are 483552 and 483561.
        const HourEarnings today = history.Total(todayHour, nowSeconds / kSecondsPerHour + 1);
        line.goldToday = today.gold;
        line.movesToday = today.moves;
        // A damaged file leaves lastActivity empty. Otherwise the latest event is preferred, the
        // file's own time stands in only if some hours are kept, and a history with neither stays
        // empty, which the table shows as "never".
        if (line.damaged) {
        } else if (const auto event = history.LastEvent()) {
            line.lastActivity = event;
        } else if (!history.Hours().empty()) {
            line.lastActivity = WrittenAt(file);
        }
        lines.push_back(line);
    }
    return lines;
}

std::string AllAccountsTable(const std::filesystem::path& settingsFolder, std::int64_t nowSeconds) {
    std::string out = StringPrintf("%-12s %14s %12s  %s\n", "account", "gold today", "moves today",
                                   "last activity");
    for (const AccountLine& line : AllAccountLines(settingsFolder, nowSeconds)) {
        std::string last = "never";
        if (line.damaged) {
            last = "damaged earnings file";
        } else if (line.lastActivity) {
            last = LocalSecond(*line.lastActivity);
        }
        out += StringPrintf("%-12u %14lld %12lld  %s\n", line.account,
                            static_cast<long long>(line.goldToday),
                            static_cast<long long>(line.movesToday), last.c_str());
    }
    return out;
}

std::string AllAccountsJson(const std::filesystem::path& settingsFolder, std::int64_t nowSeconds) {
    Json::Value out(Json::arrayValue);
    for (const AccountLine& line : AllAccountLines(settingsFolder, nowSeconds)) {
        Json::Value entry(Json::objectValue);
        entry["account"] = std::to_string(line.account);
        // Json::Value has several numeric constructors; naming Json::Int64 picks the 64-bit one.
        entry["gold_today"] = Json::Int64{line.goldToday};
        entry["moves_today"] = Json::Int64{line.movesToday};
        entry["last_activity"] =
            line.lastActivity ? Json::Value(UtcSecond(*line.lastActivity)) : Json::Value();
        entry["earnings_file_damaged"] = line.damaged;
        out.append(entry);
    }
    Json::StreamWriterBuilder builder;
    // An empty indentation makes the writer put the whole array on one line.
    builder["indentation"] = "";
    return Json::writeString(builder, out) + "\n";
}

}  // namespace kelvarin::cli
