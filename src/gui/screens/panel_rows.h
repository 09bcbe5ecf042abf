#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

#include "game/records.h"

namespace kelvarin::gui {

// The texts of the panel's list rows, as the game panel has always shown them.

// A figure in ten thousands with the given decimals: 1234567 → "123.46".
QString TenThousandsText(std::int32_t value, int decimals);
// Hours and minutes of a span of seconds, hours not wrapped at a day: "48时00分".
QString ElapsedText(std::int64_t seconds);
// Hours and minutes of a span of minutes.
QString MinutesText(std::int32_t minutes);

// The six columns of a friend's row; rank counts from 1.
QStringList FriendCells(const Friend& entry, int rank);
// The "收入", "时间" and "换停" columns of a car, and the car's whole row.
QString CarEarnedText(const Car& car);
QString CarTimeText(const Car& car, std::int64_t serverNow);
QString CarMoveText(const Car& car, std::int64_t serverNow);
QStringList CarCells(const Car& car, std::int64_t serverNow);
// A place's row: the car in it, or dashes for a free place.
QStringList SlotCells(const Place& slot);

}  // namespace kelvarin::gui
