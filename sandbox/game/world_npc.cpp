// The simulated players: their cars come and go, and they look after their own parks.
// Every draw is seeded from what happens and when, so the course of the world does not
// depend on when the world is brought up to date.
#include <algorithm>

#include "game/game_world.h"
#include "game/rng.h"

namespace kelvarin::sandbox {

// Runs all events that have fallen due, earliest first, and returns the time the world has
// reached. Taking the later of clock and worldTime_ keeps the world from going backwards when the
// clock is set back.
int64_t GameWorld::Catch() {
    const int64_t now = std::max(clock_->Now(), worldTime_);
    while (!events_.empty() && events_.begin()->time <= now) {
        // The event is copied and removed before it runs, because running it may insert others. A
        // follow-up that is also due runs in the same call: with now at 5000, a car moved at 1000
        // and due again at 4000 moves twice.
        const Event event = *events_.begin();
        events_.erase(events_.begin());
        Run(event);
    }
    worldTime_ = now;
    return now;
}

// Handlers receive the event's own time rather than the time of catching up, since they seed their
// draws and schedule what follows from it.
void GameWorld::Run(const Event& event) {
    switch (event.kind) {
        case EventKind::CarMove:
            MoveSimulatedCar(event.player, event.garageId, event.time);
            break;
        case EventKind::OwnerVisit:
            VisitOwnPark(event.player, event.time);
            break;
        case EventKind::TestCarEnd:
            EndTestCar(event.player, event.garageId, event.time);
            break;
    }
}

// The seed is built from owner, car and parking time, so asking again about the same parking gives
// the same length and nothing has to be stored.
int64_t GameWorld::StayLength(int owner, int garageId, int64_t now) const {
    Rng rng(MixSeed({settings_.seed, 3, static_cast<uint64_t>(owner),
                     static_cast<uint64_t>(garageId), static_cast<uint64_t>(now)}));
    const int64_t kind = rng.Between(0, 99);
    int64_t stay = 0;
    if (kind < 35) {
        stay = rng.Between(40 * 60, 4 * 3600);
    } else if (kind < 70) {
        stay = rng.Between(4 * 3600, 8 * 3600);
    } else {
        stay = rng.Between(8 * 3600, 16 * 3600);
    }
    // At 60 percent, a stay of 7,200 seconds becomes 4,320. The minimum of 60 keeps the next move
    // later than the current one, so Catch always gets past a car.
    return std::max<int64_t>(60, stay * settings_.rules.npcStayPercent / 100);
}

// Collects the earnings of the present parking, looks for a new place and schedules the next move.
// A car no longer in the garage gets no new event, which ends its chain.
void GameWorld::MoveSimulatedCar(int owner, int garageId, int64_t now) {
    WorldCar* car = FindCar(owner, garageId);
    if (car == nullptr) {
        return;
    }
    const WorldRules& rules = settings_.rules;
    WorldPlayer& player = players_[static_cast<size_t>(owner)];
    Rng rng(MixSeed({settings_.seed, 2, static_cast<uint64_t>(owner),
                     static_cast<uint64_t>(garageId), static_cast<uint64_t>(now)}));
    if (car->parked()) {
        // The earnings belong to the parking that SendHome ends, so they are worked out first.
        player.gold += Earned(*car, now);
        player.exp += rules.moveExp;
        SendHome(owner, *car, now);
    }
    bool parked = false;
    const auto& friends = player.friends;
    for (int tries = 0; tries < 8 && !friends.empty() && !parked; ++tries) {
        const int host =
            friends[static_cast<size_t>(rng.Between(0, static_cast<int64_t>(friends.size()) - 1))];
        const auto& park = players_[static_cast<size_t>(host)].park;
        int place = -1;
        if (rng.Percent(rules.npcLovePlacePercent) && park[kLovePlace].free()) {
            place = kLovePlace;
        } else {
            const int64_t first = rng.Between(0, 2);
            for (int64_t k = 0; k < 3 && place < 0; ++k) {
                const int candidate = 1 + static_cast<int>((first + k) % 3);
                if (park[static_cast<size_t>(candidate)].free()) {
                    place = candidate;
                }
            }
        }
        // Simulated players keep the same rules as everyone else.
        if (place >= 0 && ParkingRefusal(owner, *car, host, place) == 0) {
            Park(owner, *car, host, place, now, rng.Percent(rules.npcDoubleCardPercent));
            parked = true;
        }
    }
    // A car that found no place waits at home and tries again after 30 to 90 minutes.
    const int64_t next =
        parked ? now + StayLength(owner, garageId, now) : now + rng.Between(30 * 60, 90 * 60);
    events_.insert({next, EventKind::CarMove, owner, garageId});
}

// Looks at places 1 to 3 and leaves the love place alone, then schedules the next visit 2 to 8
// hours on.
void GameWorld::VisitOwnPark(int owner, int64_t now) {
    const WorldRules& rules = settings_.rules;
    WorldPlayer& player = players_[static_cast<size_t>(owner)];
    Rng rng(MixSeed({settings_.seed, 4, static_cast<uint64_t>(owner), static_cast<uint64_t>(now)}));
    for (int place = 1; place < kPlaces; ++place) {
        // A copy, so that spot.owner can still be used after SendHome has dealt with the place.
        const WorldPlace spot = player.park[static_cast<size_t>(place)];
        if (spot.free()) {
            continue;
        }
        WorldPlayer& carOwner = players_[static_cast<size_t>(spot.owner)];
        WorldCar* car = FindCar(spot.owner, spot.garageId);
        if (car == nullptr || now - car->parkTime < 3600 || Protected(carOwner, now)) {
            continue;
        }
        if (!rng.Percent(carOwner.human() ? rules.npcTicketHumanPercent : rules.npcTicketPercent)) {
            continue;
        }
        const int64_t earned = Earned(*car, now);
        // Half of the time the park's owner takes everything, otherwise half rounded down: of 101
        // gold, 50 are taken and the car's owner keeps 51. Subtracting keeps the sum exact.
        const int64_t taken = rng.Percent(50) ? earned / 2 : earned;
        SendHome(spot.owner, *car, now);
        carOwner.gold += earned - taken;
        player.gold += taken;
        player.exp += rules.ticketExp;
        TellFigures(spot.owner, now);
    }
    // A card already in force is left to run out and is not extended.
    if (!Protected(player, now) && rng.Percent(rules.npcProtectPercent)) {
        player.protectStart = now;
        player.protectEnd = now + rules.protectSeconds;
    }
    events_.insert({now + rng.Between(2 * 3600, 8 * 3600), EventKind::OwnerVisit, owner, 0});
}

}  // namespace kelvarin::sandbox
