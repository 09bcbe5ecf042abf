#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/saturating.h"

namespace kelvarin {

// What the account took in one hour of the machine's clock.
struct HourEarnings {
    std::int64_t hour = 0;  // whole hours since the epoch
    std::int64_t gold = 0;
    std::int64_t exp = 0;
    std::int64_t moves = 0;
    std::int64_t tickets = 0;
    std::int64_t reports = 0;

    bool operator==(const HourEarnings&) const = default;
};

// Adds h's figures to sum's, stopping at the largest or smallest figure rather than
// wrapping round. The hour of sum is left as it is.
void AddFigures(HourEarnings& sum, const HourEarnings& h);

enum class EarningEvent { kMove, kTicket, kReport };

// The account's takings per hour, for the chart and the statistics table. Only hours in
// which something happened are kept, oldest first, and none older than kKeptHours before
// the newest: a month of play, or a year of it, makes a file of the same bounded size.
class EarningsHistory {
public:
    static constexpr std::int64_t kKeptHours = 35 * 24;
    // How far ahead of the clock an hour may lie and still be kept: the clock may have been
    // set back a little since it was written.
    static constexpr std::int64_t kFutureHours = 24;
    // No hour's figure comes near this; a file holding one more was not written here. Far
    // below overflow, so that the window's sums stay exact.
    static constexpr std::int64_t kMaxFigure = 1'000'000'000'000'000;
    // Hours since the epoch, either way, a file may hold (some hundred thousand years).
    static constexpr std::int64_t kMaxHour = 1'000'000'000;

    // Adds one move, ticket or report with its gains to the hour of `when` (seconds since the
    // epoch). An event older than the kept window is dropped; a later one pushes the window
    // on and drops the hours that fall out of it.
    void Record(std::int64_t when, EarningEvent event, std::int64_t gold, std::int64_t exp);

    const std::vector<HourEarnings>& Hours() const { return hours_; }
    // When the latest event kept was recorded (seconds since the epoch, on the clock the
    // engine stamps its log with); nothing for a history without events, or one read from a
    // file of a version that did not keep it.
    std::optional<std::int64_t> LastEvent() const { return lastEvent_; }
    // The figures of the hour, zero when nothing happened in it.
    HourEarnings At(std::int64_t hour) const;
    // The sums over the hours in [fromHour, toHour); the result's hour is fromHour.
    HourEarnings Total(std::int64_t fromHour, std::int64_t toHour) const;

    // The file's text: one JSON object on one line.
    std::string ToText() const;
    // Nothing when the text is not a history this class could have written.
    static std::optional<EarningsHistory> FromText(std::string_view text);

    // Drops the hours outside the window that ends kFutureHours after the hour of nowSeconds:
    // those from a clock that was set far ahead would otherwise keep every new hour out.
    void KeepWindowAround(std::int64_t nowSeconds);

    bool operator==(const EarningsHistory&) const = default;

private:
    void DropOlderThan(std::int64_t hour);

    std::vector<HourEarnings> hours_;
    std::optional<std::int64_t> lastEvent_;
};

// "<uin>.earnings.json" in the settings folder.
std::filesystem::path EarningsHistoryFile(const std::filesystem::path& folder, std::uint32_t uin);

// A full window of busy hours writes well under this; a larger file was not written here.
inline constexpr std::size_t kMaxEarningsFileBytes = 256 * 1024;

enum class HistoryLoad { kLoaded, kMissing, kCorrupt };

// Reads the file into history; on kMissing and kCorrupt history is left empty.
HistoryLoad LoadEarningsHistory(const std::filesystem::path& path, EarningsHistory& history);

// Replaces the file atomically: a reader, or the next start after a crash, finds the old
// history or the new one, whole.
bool SaveEarningsHistory(const std::filesystem::path& path, const EarningsHistory& history);

}  // namespace kelvarin
