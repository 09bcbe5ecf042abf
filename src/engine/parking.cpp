// Moving the user's cars between friends' parks.
//
// Not built yet: these are the hooks where auto-parking goes. They do nothing, so no car is
// loaded (myCars stays empty and no DA_PARK_CAR is queued) and a one-key move is a no-op.
#include "engine/logic_trellvox.h"

namespace kelvarin {

void LogicTrellvox::LoadMyCars() {
    // Not built yet: replaces myCars from ShowCars and queues one move per car.
}

void LogicTrellvox::MoveCar(_tagCar* /*car*/) {
    // Not built yet: the work of a DA_PARK_CAR record.
}

void LogicTrellvox::MoveAllCars() {
    // Not built yet: the one-key move of WM_LOGIC_REPARK_ALL.
}

}  // namespace kelvarin
