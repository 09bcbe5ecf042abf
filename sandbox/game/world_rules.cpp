/*
 * Supplies rule sets that differ from the defaults in a few numbers, and the arithmetic for levels
 * and game days.
 */
#include "game/world_rules.h"

#include <cmath>

namespace kelvarin::sandbox {

int LevelForExp(int64_t exp) {
    if (exp <= 0) {
        return 1;
    }
    // Level n begins at 40 * (n - 1)^2 experience: 39 gives level 1, 40 gives 2 and 160 gives 3.
    return 1 + static_cast<int>(std::sqrt(static_cast<double>(exp) / 40.0));
}

WorldRules EasyWorldRules() {
    WorldRules rules;
    rules.npcMaxCars = 1;
    rules.npcParkedPercent = 40;
    rules.npcLovePlacePercent = 5;
    rules.npcStayPercent = 60;
    return rules;
}

WorldRules CrowdedWorldRules() {
    WorldRules rules;
    rules.npcExtraCars = 2;
    rules.npcMaxCars = 6;
    rules.npcParkedPercent = 98;
    rules.npcLovePlacePercent = 40;
    rules.npcStayPercent = 150;
    return rules;
}

int64_t GameDay(const WorldRules& rules, int64_t time) {
    const int64_t shifted = time + rules.dayOffsetSeconds;
    // Rounds down below zero too: -1 gives day -1, where plain division would give 0.
    return shifted >= 0 ? shifted / 86400 : (shifted - 86399) / 86400;
}

}  // namespace kelvarin::sandbox
