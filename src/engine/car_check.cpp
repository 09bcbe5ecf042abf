// Keeping the engine's picture of the user's cars in step with the game's.
#include <algorithm>
#include <cstdlib>

#include "engine/game_engine.h"
#include "engine/game_rules.h"

namespace kelvarin {

namespace {

// The engine notes a parking at the moment the game's answer arrives, the game at the moment
// it acts; the two may lie a second or so apart.
constexpr std::int64_t kSameParkingSeconds = 60;

bool SameParking(const Car& known, const Car& fresh) {
    return known.nowPark == fresh.nowPark && std::llabs(static_cast<long long>(known.parkTime) -
                                                        fresh.parkTime) <= kSameParkingSeconds;
}

void TakeParking(const Car& fresh, Car& car) {
    car.nowPark = fresh.nowPark;
    car.nowPort = fresh.nowPort;
    car.lastPark = fresh.lastPark;
    car.lastPort = fresh.lastPort;
    car.parkTime = fresh.parkTime;
    car.earned = fresh.earned;
}

}  // namespace

std::int64_t GameEngine::OpenToOthersFrom(std::int64_t since) const {
    std::int64_t first = kNever;
    for (const auto& car : myCars) {
        // A car at home, in the user's own park, or in a love place is nobody's to send home.
        if (!car || car->parkTime == 0 || car->nowPark.empty() || car->nowPark == "0" ||
            car->nowPark == myUid || car->nowPort == kLovePlacePort) {
            continue;
        }
        const std::int64_t reportFrom =
            std::max<std::int64_t>(since, car->parkTime + std::int64_t{kReportMinutes} * 60);
        std::int64_t ticketFrom =
            std::max<std::int64_t>(since, car->parkTime + std::int64_t{kTicketMinutes} * 60);
        if (myPark.protect && myPark.protectStart <= ticketFrom && ticketFrom < myPark.protectEnd) {
            // The user's anti-ticket card keeps the owners' hands off the car until it ends.
            ticketFrom = myPark.protectEnd;
        }
        first = std::min({first, reportFrom, ticketFrom});
    }
    return first;
}

void GameEngine::RunCarCheck(ScheduledAction& record) {
    if (!carSeenGone_ && carsCheckedAt_ != 0 && OpenToOthersFrom(carsCheckedAt_) > ServerTime()) {
        // Nobody can have moved a car since the last read: nothing is asked.
        return;
    }
    if (!CheckMyCars()) {
        // The check promises to notice a moved car within its period: one lost answer must
        // not make that two periods.
        record.due = ServerTime() + kLostAnswerRetrySeconds;
    }
}

void GameEngine::NoteGarageRead(std::int64_t asked) {
    carsCheckedAt_ = asked;
    carSeenGone_ = false;
}

void GameEngine::NoticeOwnCarsIn(const Park& scene) {
    if (scene.uid.empty() || scene.uid == myUid) {
        return;
    }
    for (const auto& car : myCars) {
        if (!car || car->nowPark != scene.uid) {
            continue;
        }
        const bool placeKnown = car->nowPort >= 1 && car->nowPort <= std::int32_t{kPlacesPerPark};
        if (placeKnown &&
            scene.places[static_cast<size_t>(car->nowPort - 1)].carOwnerUid == myUid) {
            continue;
        }
        // The park no longer holds the car where the engine left it: a ticket or a report
        // sent it home. The check that finds out where it is comes at the next tick.
        carSeenGone_ = true;
        for (const auto& record : scheduledActions) {
            if (record && record->kind == ActionKind::CarCheck) {
                record->due = std::min(record->due, ServerTime());
            }
        }
        return;
    }
}

bool GameEngine::CheckMyCars() {
    const std::int64_t asked = ServerTime();
    CarList fresh;
    if (!FetchMyCars(fresh)) {
        return false;
    }
    NoteGarageRead(asked);
    if (myCars.empty()) {
        // The load at the start of the timers failed, or the garage was empty then.
        myCars = std::move(fresh);
        for (const auto& car : myCars) {
            ScheduleMove(car.get(), false);
        }
        display_.ShowCarList(myCars, ServerTime());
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
        std::unique_ptr<Car> record = std::move(*known);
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
        display_.ShowCarList(myCars, ServerTime());
    }
    return true;
}

}  // namespace kelvarin
