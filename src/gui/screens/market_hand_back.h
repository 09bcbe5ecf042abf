#pragma once

#include <functional>
#include <vector>

#include "engine/market_records.h"

namespace kelvarin::gui {

// What the car market hands back to the engine, which it works on copies of. Both are called
// on the windows' thread; whoever opens the market passes them on to the engine's thread.
struct MarketHandBack {
    // A test drive used a card.
    std::function<void()> testDriveCardUsed;
    // The market closes: the colour it last set for each model it touched.
    std::function<void(std::vector<ModelColour>)> coloursChosen;
};

}  // namespace kelvarin::gui
