#pragma once

#include <cstdint>
#include <vector>

#include "game/records.h"

namespace kelvarin {

// Copies of what the car market shows, taken on the engine thread: the window keeps them for
// as long as it is open, whatever the engine replaces meanwhile.
struct MarketRecords {
    std::vector<Car> carTypes;  // the models of the game configuration, in its order
    std::vector<Car> myCars;
    Friend userInfo;
};

// The colour the car market last set for a model (by the model's carId), handed back to the
// engine's models when the market closes.
struct ModelColour {
    std::int32_t carId = 0;
    std::int32_t colour = 0;
    bool operator==(const ModelColour&) const = default;
};

}  // namespace kelvarin
