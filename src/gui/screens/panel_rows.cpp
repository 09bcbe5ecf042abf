/*
 * Formats cars, friends and parking slots as the text cells of the panel's tables. The row
 * functions return cells in column order, and CarCells builds on the single-cell functions, so a
 * cell refreshed alone reads the same as in a full row.
 */
#include "gui/screens/panel_rows.h"

#include "base/string_format.h"

namespace kelvarin::gui {

namespace {

// Also decodes the formatted strings below, so their Chinese literals must be compiled as UTF-8.
QString Text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

std::int64_t Elapsed(const Car& car, std::int64_t serverNow) {
    return serverNow - car.parkTime;
}

}  // namespace

// Divides as double to keep the fraction: 123456 with two decimals gives "12.35".
QString TenThousandsText(std::int32_t value, int decimals) {
    return Text(StringPrintf("%.*f", decimals, static_cast<double>(value) / 10000.0));
}

// 3725 seconds give "01时02分": the rest is cut off, not rounded. Hours do not wrap into days, so
// 360000 seconds read "100时00分".
QString ElapsedText(std::int64_t seconds) {
    const long long hours = seconds / 3600;
    const long long minutes = (seconds / 60) % 60;
    return Text(StringPrintf("%02lld时%02lld分", hours, minutes));
}

QString MinutesText(std::int32_t minutes) {
    return Text(StringPrintf("%02d时%02d分", minutes / 60, minutes % 60));
}

QStringList FriendCells(const Friend& entry, int rank) {
    return {QString::number(rank),
            Text(entry.name),
            TenThousandsText(entry.gold, 2),
            TenThousandsText(entry.assets, 1),
            entry.parkFull ? QStringLiteral("[***]") : QStringLiteral("[      ]"),
            QStringLiteral("-")};
}

QString CarEarnedText(const Car& car) {
    return QString::number(car.earned);
}

QString CarTimeText(const Car& car, std::int64_t serverNow) {
    return ElapsedText(Elapsed(car, serverNow));
}

QString CarMoveText(const Car& car, std::int64_t serverNow) {
    return Elapsed(car, serverNow) > 15 ? QStringLiteral("可换停") : QStringLiteral("-");
}

QStringList CarCells(const Car& car, std::int64_t serverNow) {
    return {Text(car.name), Text(StringPrintf("%d金/分", car.rate)), CarEarnedText(car),
            CarTimeText(car, serverNow), CarMoveText(car, serverNow)};
}

QStringList SlotCells(const Place& slot) {
    // An empty owner uid marks a free slot, which still returns five cells to keep the columns
    // aligned.
    if (slot.carOwnerUid.empty()) {
        return {QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"),
                QString()};
    }
    return {Text(slot.carOwnerName), Text(slot.carName), QString::number(slot.earned),
            MinutesText(slot.minutes),
            slot.minutes > 15 ? QStringLiteral("可贴条") : QStringLiteral("-")};
}

}  // namespace kelvarin::gui
