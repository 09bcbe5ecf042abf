// Ticketing friends' cars in the user's own park.
#include "engine/logic_trellvox.h"

namespace kelvarin {

void LogicTrellvox::StickAll() {
    // Not built yet: the one-key ticketing of WM_LOGIC_STICK_ALL.
}

}  // namespace kelvarin
