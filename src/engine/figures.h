#pragma once

#include <cstdint>

#include "game/json_reading.h"

namespace kelvarin {

// The game's figures are 32-bit numbers that any answer may set to the ends of that range, so
// sums and differences of two of them are worked out in 64 bits and held to the range the
// records and the log lines show.

// How much a figure grew from `before` to `now` (negative when it fell).
inline std::int32_t FigureGain(std::int32_t now, std::int32_t before) {
    return ClampToInt32(static_cast<std::int64_t>(now) - before);
}

// `figure` grown by `step`.
inline std::int32_t AddToFigure(std::int32_t figure, std::int32_t step) {
    return ClampToInt32(static_cast<std::int64_t>(figure) + step);
}

}  // namespace kelvarin
