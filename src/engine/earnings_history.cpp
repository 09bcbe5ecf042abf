/*
 * Keeps an account's takings as a vector of hourly rows, sorted by hour, and turns it into JSON
 * text and back. Record finds or inserts the row of an event's hour, adds to it and trims what
 * fell out of the window behind the newest row; the queries and ToText read the same vector.
 * FromText accepts only ascending hours, bounded figures and a bounded span, because Record's
 * binary search and its use of the last row rely on them. After a load, KeepWindowAround fits the
 * rows to the clock before new events are recorded.
 */
#include "engine/earnings_history.h"

#include <json/value.h>

#include <algorithm>
#include <system_error>

#include "base/atomic_file.h"
#include "base/json_parse.h"
#include "base/small_file.h"
#include "settings/json_file.h"

namespace kelvarin {

namespace {

// FromText refuses any other number and the load then reports the file as corrupt, upon which the
// engine starts the history anew: raising this discards the histories already on disk.
constexpr int kFormatVersion = 1;
constexpr std::int64_t kSecondsPerHour = 3600;
constexpr Json::ArrayIndex kFieldsPerHour = 6;

// Division truncates towards zero: -1 gives 0 with remainder -1 and is corrected to hour -1, while
// -3600 divides evenly and stays at -1.
std::int64_t HourOf(std::int64_t seconds) {
    // Floor division: a time before the epoch still falls in the hour that holds it.
    return seconds / kSecondsPerHour - (seconds % kSecondsPerHour < 0 ? 1 : 0);
}

bool SaneFigure(std::int64_t figure, std::int64_t lowest) {
    return figure >= lowest && figure <= EarningsHistory::kMaxFigure;
}

// The row is copied into hour before its ranges are checked, so hour may hold refused figures when
// the result is false.
bool ReadHour(const Json::Value& row, HourEarnings& hour) {
    if (!row.isArray() || row.size() != kFieldsPerHour) {
        return false;
    }
    for (Json::ArrayIndex i = 0; i < kFieldsPerHour; ++i) {
        // The type is tested first because asInt64 throws on a string and would cut 1.5 down to 1.
        if (!row[i].isInt64()) {
            return false;
        }
    }
    hour = HourEarnings{row[0u].asInt64(), row[1u].asInt64(), row[2u].asInt64(),
                        row[3u].asInt64(), row[4u].asInt64(), row[5u].asInt64()};
    constexpr std::int64_t kMax = EarningsHistory::kMaxFigure;
    // Gold and experience may be negative in an hour; the three counts may not.
    return hour.hour >= -EarningsHistory::kMaxHour && hour.hour <= EarningsHistory::kMaxHour &&
           SaneFigure(hour.gold, -kMax) && SaneFigure(hour.exp, -kMax) &&
           SaneFigure(hour.moves, 0) && SaneFigure(hour.tickets, 0) && SaneFigure(hour.reports, 0);
}

// A figure of one hour after an event: kept within what a file may hold.
std::int64_t AddToHour(std::int64_t figure, std::int64_t gain) {
    // The sum saturates before it is clamped, so it cannot wrap. A figure beyond the limit would
    // make ReadHour refuse the row, and with it the whole file.
    return std::clamp(SaturatingAdd(figure, gain), -EarningsHistory::kMaxFigure,
                      EarningsHistory::kMaxFigure);
}

}  // namespace

void AddFigures(HourEarnings& sum, const HourEarnings& h) {
    sum.gold = SaturatingAdd(sum.gold, h.gold);
    sum.exp = SaturatingAdd(sum.exp, h.exp);
    sum.moves = SaturatingAdd(sum.moves, h.moves);
    sum.tickets = SaturatingAdd(sum.tickets, h.tickets);
    sum.reports = SaturatingAdd(sum.reports, h.reports);
}

void EarningsHistory::Record(std::int64_t when, EarningEvent event, std::int64_t gold,
                             std::int64_t exp) {
    const std::int64_t hour = HourOf(when);
    // With the newest hour at 1000 and 840 hours kept, hour 160 is refused and 161 is still taken.
    if (hour < -kMaxHour || hour > kMaxHour ||
        (!hours_.empty() && hour <= hours_.back().hour - kKeptHours)) {
        return;
    }
    // Finds the first row not before the hour: either the hour's own row or the place where a new
    // one keeps the order.
    auto slot =
        std::lower_bound(hours_.begin(), hours_.end(), hour,
                         [](const HourEarnings& h, std::int64_t value) { return h.hour < value; });
    if (slot == hours_.end() || slot->hour != hour) {
        // Inserting may move the vector's storage, so slot must be taken anew from the result.
        slot = hours_.insert(slot, HourEarnings{.hour = hour});
    }
    slot->gold = AddToHour(slot->gold, gold);
    slot->exp = AddToHour(slot->exp, exp);
    switch (event) {
        case EarningEvent::kMove:
            slot->moves = AddToHour(slot->moves, 1);
            break;
        case EarningEvent::kTicket:
            slot->tickets = AddToHour(slot->tickets, 1);
            break;
        case EarningEvent::kReport:
            slot->reports = AddToHour(slot->reports, 1);
            break;
    }
    // The newest row may be the one just added. With it at 1000 the cut is at 161, which leaves at
    // most 840 rows and never removes the row just written.
    DropOlderThan(hours_.back().hour - kKeptHours + 1);
    // An event recorded with an earlier time does not pull the mark back.
    lastEvent_ = lastEvent_ ? std::max(*lastEvent_, when) : when;
}

void EarningsHistory::DropOlderThan(std::int64_t hour) {
    // The rows ascend, so all before the first one kept are too old; when none qualifies, the
    // whole vector is erased.
    const auto firstKept = std::find_if(hours_.begin(), hours_.end(),
                                        [hour](const HourEarnings& h) { return h.hour >= hour; });
    hours_.erase(hours_.begin(), firstKept);
}

HourEarnings EarningsHistory::At(std::int64_t hour) const {
    const auto found = std::find_if(hours_.begin(), hours_.end(),
                                    [hour](const HourEarnings& h) { return h.hour == hour; });
    return found != hours_.end() ? *found : HourEarnings{.hour = hour};
}

HourEarnings EarningsHistory::Total(std::int64_t fromHour, std::int64_t toHour) const {
    HourEarnings total{.hour = fromHour};
    for (const HourEarnings& h : hours_) {
        // As toHour is left out, Total(0, 24) and Total(24, 48) count no hour twice.
        if (h.hour >= fromHour && h.hour < toHour) {
            AddFigures(total, h);
        }
    }
    return total;
}

void EarningsHistory::KeepWindowAround(std::int64_t nowSeconds) {
    const std::int64_t nowHour = HourOf(nowSeconds);
    // With the clock in hour 1000, hours 161 to 1024 stay.
    std::erase_if(hours_, [nowHour](const HourEarnings& h) {
        return h.hour > SaturatingAdd(nowHour, kFutureHours) ||
               h.hour <= SaturatingAdd(nowHour, -kKeptHours);
    });
    // A mark later than every remaining row belongs to an event that was dropped, and FromText
    // would refuse a file holding it.
    if (hours_.empty() || (lastEvent_ && HourOf(*lastEvent_) > hours_.back().hour)) {
        lastEvent_.reset();
    }
}

std::string EarningsHistory::ToText() const {
    Json::Value rows(Json::arrayValue);
    for (const HourEarnings& h : hours_) {
        Json::Value row(Json::arrayValue);
        // ReadHour takes these by position, so the order here, the order there and kFieldsPerHour
        // must change together.
        for (const std::int64_t field : {h.hour, h.gold, h.exp, h.moves, h.tickets, h.reports}) {
            row.append(Json::Int64{field});
        }
        rows.append(std::move(row));
    }
    Json::Value root(Json::objectValue);
    root["version"] = kFormatVersion;
    root["hours"] = std::move(rows);
    if (lastEvent_) {
        root["last"] = Json::Int64{*lastEvent_};
    }
    return SerializeSettingsJson(root);
}

std::optional<EarningsHistory> EarningsHistory::FromText(std::string_view text) {
    Json::Value root;
    // The object test has to precede the lookups by name; a missing key then reads as null and
    // fails its type test.
    if (!ParseJsonText(text, root) || !root.isObject() || !root["version"].isInt() ||
        root["version"].asInt() != kFormatVersion || !root["hours"].isArray() ||
        root["hours"].size() > kKeptHours) {
        return std::nullopt;
    }
    EarningsHistory history;
    for (const Json::Value& row : root["hours"]) {
        HourEarnings hour;
        // Hours must rise strictly, which also refuses a duplicate hour.
        if (!ReadHour(row, hour) ||
            (!history.hours_.empty() && hour.hour <= history.hours_.back().hour)) {
            return std::nullopt;
        }
        history.hours_.push_back(hour);
    }
    // Few rows can still span too much: hours 0 and 840 are refused, 0 and 839 accepted.
    if (!history.hours_.empty() &&
        history.hours_.front().hour <= history.hours_.back().hour - kKeptHours) {
        return std::nullopt;
    }
    // Written since the time of the latest event is kept; older files lack it. It lies in
    // the newest hour kept.
    if (root.isMember("last")) {
        const Json::Value& last = root["last"];
        // The test for no rows comes before back(), which needs at least one.
        if (!last.isInt64() || history.hours_.empty() ||
            HourOf(last.asInt64()) != history.hours_.back().hour) {
            return std::nullopt;
        }
        history.lastEvent_ = last.asInt64();
    }
    return history;
}

std::filesystem::path EarningsHistoryFile(const std::filesystem::path& folder, std::uint32_t uin) {
    return folder / (std::to_string(uin) + ".earnings.json");
}

HistoryLoad LoadEarningsHistory(const std::filesystem::path& path, EarningsHistory& history) {
    history = EarningsHistory{};
    std::error_code error;
    // The link itself is looked at, so a link whose target is gone does not count as missing.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) {
        return HistoryLoad::kMissing;
    }
    const std::optional<std::string> text = ReadSmallFile(path, kMaxEarningsFileBytes);
    if (!text) {
        return HistoryLoad::kCorrupt;
    }
    std::optional<EarningsHistory> loaded = EarningsHistory::FromText(*text);
    if (!loaded) {
        return HistoryLoad::kCorrupt;
    }
    history = std::move(*loaded);
    return HistoryLoad::kLoaded;
}

bool SaveEarningsHistory(const std::filesystem::path& path, const EarningsHistory& history) {
    const std::string text = history.ToText();
    // Text over the limit is not written, and the file already there stays as it was.
    return text.size() <= kMaxEarningsFileBytes && WriteFileAtomically(path, text);
}

}  // namespace kelvarin
