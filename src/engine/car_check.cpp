// Keeping the engine's picture of the user's cars in step with the game's.
#include <algorithm>
#include <cstdlib>

#include "engine/logic_trellvox.h"

namespace kelvarin {

namespace {

// The engine notes a parking at the moment the game's answer arrives, the game at the moment
// it acts; the two may lie a second or so apart.
constexpr std::int64_t kSameParkingSeconds = 60;

bool SameParking(const _tagCar& known, const _tagCar& fresh) {
    return known.nowPark == fresh.nowPark && std::llabs(static_cast<long long>(known.parkTime) -
                                                        fresh.parkTime) <= kSameParkingSeconds;
}

void TakeParking(const _tagCar& fresh, _tagCar& car) {
    car.nowPark = fresh.nowPark;
    car.nowPort = fresh.nowPort;
    car.lastPark = fresh.lastPark;
    car.lastPort = fresh.lastPort;
    car.parkTime = fresh.parkTime;
    car.earned = fresh.earned;
}

}  // namespace

bool LogicTrellvox::CheckMyCars() {
    CarList fresh;
    if (!FetchMyCars(fresh)) {
        return false;
    }
    if (myCars.empty()) {
        // The load at the start of the timers failed, or the garage was empty then.
        myCars = std::move(fresh);
        for (const auto& car : myCars) {
            ScheduleMove(car.get(), false);
        }
        view_.ShowCarList(myCars, ServerTime());
        return true;
    }

    bool changed = false;
    CarList kept;
    kept.reserve(fresh.size());
    for (auto& car : fresh) {
        const auto known = std::find_if(myCars.begin(), myCars.end(), [&](const auto& entry) {
            return entry && entry->garageId == car->garageId && entry->carId == car->carId;
        });
        if (known == myCars.end()) {
            // New in the garage, a test-drive car for example.
            kept.push_back(std::move(car));
            ScheduleMove(kept.back().get(), false);
            changed = true;
            continue;
        }
        std::unique_ptr<_tagCar> record = std::move(*known);
        if (!SameParking(*record, *car)) {
            // The game moved the car without this engine: a ticket or a report sent it home,
            // or a move whose answer was lost went through. Its next move counts from what
            // the game says, and a car at home moves at once.
            RemoveCarActions(record.get());
            moveRetryDelay_.erase(record.get());
            TakeParking(*car, *record);
            record->moveScheduled = false;
            ScheduleMove(record.get(), true);
            changed = true;
        }
        kept.push_back(std::move(record));
    }
    for (const auto& gone : myCars) {
        if (gone) {
            // Gone from the garage (a test drive that ended); its moves go with it.
            RemoveCarActions(gone.get());
            moveRetryDelay_.erase(gone.get());
            changed = true;
        }
    }
    myCars = std::move(kept);
    if (changed) {
        view_.ShowCarList(myCars, ServerTime());
    }
    return true;
}

}  // namespace kelvarin
