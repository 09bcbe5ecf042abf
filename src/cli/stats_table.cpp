#include "cli/stats_table.h"

#include <ctime>
#include <map>

#include "base/string_format.h"

namespace kelvarin::cli {

namespace {

constexpr std::int64_t kSecondsPerHour = 3600;

enum class TimeText { kDay, kHour };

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
    for (std::int64_t hour = lastHour - 23; hour <= lastHour; ++hour) {
        out += Row(LocalTime(hour * kSecondsPerHour, TimeText::kHour), history.At(hour));
    }
    return out;
}

}  // namespace kelvarin::cli
