// Keeping an anti-ticket card in force on the user's own park.
#include "engine/logic_trellvox.h"

namespace kelvarin {

void LogicTrellvox::DeconfisCardCheck() {
    // Not built yet: the work of DA_DECONFIS_CARD; it may queue the next check itself.
}

}  // namespace kelvarin
