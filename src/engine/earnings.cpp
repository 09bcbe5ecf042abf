// The one-minute earnings estimate between two decodes of the game's own figures.
#include "engine/figures.h"
#include "engine/game_engine.h"

namespace kelvarin {

// Each run stands for one minute, and both parts stop at their cap.
void GameEngine::EarningsTick() {
    const std::int64_t now = ServerTime();
    for (const auto& car : myCars) {
        // A parkTime ahead of now gives a negative difference, so that car still earns.
        if (now - car->parkTime < kEarningCapSeconds) {
            car->earned = AddToFigure(car->earned, car->rate);
        }
    }
    for (Place& place : myPark.places) {
        if (place.carOwnerUid.empty() || place.minutes >= kEarningCapMinutes) {
            continue;
        }
        // The minute counts even when the model is unknown, so the place still reaches its cap.
        place.minutes += 1;
        const auto model = carTypeById.find(place.carId);
        if (model != carTypeById.end() && model->second != nullptr) {
            place.earned = AddToFigure(place.earned, model->second->rate);
        }
    }
    display_.ShowEarnings(myCars, myPark, now);
}

}  // namespace kelvarin
