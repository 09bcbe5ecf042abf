#pragma once

#include <vector>

#include "game/records.h"

namespace kelvarin {

// Copies of what the car market shows, taken on the engine thread: the window keeps them for
// as long as it is open, whatever the engine replaces meanwhile.
struct MarketRecords {
    std::vector<_tagCar> carTypes;  // the models of the game configuration, in its order
    std::vector<_tagCar> myCars;
    _tagFriend userInfo;
};

}  // namespace kelvarin
