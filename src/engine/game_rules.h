#pragma once

#include <cstdint>

namespace kelvarin {

// The game's own rules on who may send a car home, which the engine plans around.
// The park's owner may ticket no car that has stood less than this.
constexpr std::int32_t kTicketMinutes = 15;
// Nobody may report a car that has stood less than this.
constexpr std::int32_t kReportMinutes = 480;
// The place number of the love place, whose car the game lets nobody ticket or report; a
// car's nowPort counts places from 1.
constexpr std::int32_t kLovePlacePort = 1;

}  // namespace kelvarin
