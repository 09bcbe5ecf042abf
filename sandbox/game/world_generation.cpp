// The world at its start: players, friendships, cars, and cars already standing in parks.
#include <algorithm>
#include <string>

#include "game/car_catalog.h"
#include "game/game_statistics.h"
#include "game/game_world.h"
#include "game/nicknames.h"
#include "game/rng.h"

namespace kelvarin::sandbox {
namespace {

// How the demo accounts begin, in the order of the accounts; further accounts begin like
// the last one, and a fleet's like the first.
struct DemoStart {
    int64_t gold;
    int64_t exp;
    int redVip;
    int yellowVip;
    int doubleCards;
    int antiTicketCards;
    int testDriveCards;
    // Catalogue ids, each of which must be found by FindCarModel, because Generate dereferences
    // the result.
    std::vector<int> models;
};

// The list must keep at least one entry: Generate takes its front and computes its size minus one.
const std::vector<DemoStart>& DemoStarts() {
    static const std::vector<DemoStart> starts = {
        {52800, 3460, 2, 0, 3, 2, 1, {6, 11, 16, 21, 27}},
        {18600, 980, 0, 3, 1, 1, 1, {2, 9, 14}},
    };
    return starts;
}

// How long each demo car has stood at the start, in order (-1: at home, never parked), so
// that a client sees a car ready to move, one capped at twelve hours, and one fresh.
constexpr int64_t kDemoCarAges[] = {13 * 3600, 2 * 3600, 9 * 3600, -1, 25 * 60, 5 * 3600};

// The game's uid of a demo account: "1" and the account number padded to seven digits.
// Simulated players get eight-digit uids from 20000000 up, so the two never meet.
std::string DemoUid(const std::string& uin) {
    // Account "12345" has five digits, so two zeros go in between and the uid is "10012345". A
    // number of seven digits or more gets no zeros.
    return "1" + std::string(uin.size() < 7 ? 7 - uin.size() : 0, '0') + uin;
}

// Both class bounds are inclusive. At least one model must lie between them, because the draw runs
// from 0 to the number of matches minus one.
const CarModel& RandomModel(Rng& rng, int lowClass, int highClass) {
    std::vector<const CarModel*> fitting;
    for (const CarModel& model : CarCatalog()) {
        if (model.type >= lowClass && model.type <= highClass) {
            fitting.push_back(&model);
        }
    }
    return *fitting[static_cast<size_t>(rng.Between(0, static_cast<int64_t>(fitting.size()) - 1))];
}

// Uses up one of the owner's garage ids, which start at 1 and are not handed out again here. The
// car comes back standing at home, and the caller has to add it to the owner's garage.
WorldCar NewCar(WorldPlayer& owner, const CarModel& model, int color) {
    WorldCar car;
    car.garageId = owner.nextGarageId++;
    car.modelId = model.id;
    car.color = color;
    return car;
}

}  // namespace

// The order of the stages matters: all players exist before friendships refer to them, friend
// lists are finished before hosts and guests are drawn from them, and cars are parked before their
// next moves are computed from their park times. One generator runs through all the stages, so a
// draw added or removed early on shifts the results of the later ones.
void GameWorld::Generate(int64_t start) {
    const WorldRules& rules = settings_.rules;
    Rng rng(MixSeed({settings_.seed, 1}));
    const int humans = static_cast<int>(settings_.accounts.size());
    const int simulated = std::max(0, settings_.players - humans);
    // Demo accounts take the indices from 0 and simulated players the ones after them. Friend
    // lists, parks and events all store these indices, so players must keep their positions from
    // here on.
    players_.resize(static_cast<size_t>(humans + simulated));

    for (int h = 0; h < humans; ++h) {
        const DemoAccount& account = settings_.accounts[static_cast<size_t>(h)];
        const DemoStart& begin =
            account.fleet
                ? DemoStarts().front()
                : DemoStarts()[std::min<size_t>(static_cast<size_t>(h), DemoStarts().size() - 1)];
        WorldPlayer& player = players_[static_cast<size_t>(h)];
        player.uid = DemoUid(account.uin);
        player.uin = account.uin;
        player.name = account.nick;
        player.gold = begin.gold;
        player.exp = begin.exp;
        player.redVip = begin.redVip;
        player.yellowVip = begin.yellowVip;
        player.cards = {{kDoubleCard, begin.doubleCards},
                        {kAntiTicketCard, begin.antiTicketCards},
                        {kTestDriveCard, begin.testDriveCards}};
        player.lastLoginTime = start - 86400;
        for (int id : begin.models) {
            const CarModel* model = FindCarModel(id);
            player.cars.push_back(NewCar(player, *model, model->defaultColor));
            if (GameStatistics* statistics = Followed(h)) {
                statistics->CarArrived(player.cars.back().garageId, model->id, start);
            }
        }
        byUid_[player.uid] = h;
        byUin_[player.uin] = h;
    }
    for (int n = humans; n < humans + simulated; ++n) {
        WorldPlayer& player = players_[static_cast<size_t>(n)];
        // byUid_ already holds the demo accounts and the simulated players made so far, so a uid
        // that is taken is simply drawn again.
        do {
            player.uid = std::to_string(rng.Between(20000000, 99999999));
        } while (byUid_.count(player.uid) != 0);
        byUid_[player.uid] = n;
        player.name = MakeNickname(rng);
        // The product of two draws runs from 1,000 to 600,000 and favours the lower amounts, so
        // rich players are rarer than poor ones.
        player.gold = rng.Between(1000, 20000) * rng.Between(1, 30);
        player.exp = rng.Between(50, 60000);
        player.redVip = rng.Percent(25) ? static_cast<int>(rng.Between(1, 7)) : 0;
        player.yellowVip = rng.Percent(30) ? static_cast<int>(rng.Between(1, 7)) : 0;
        player.lastLoginTime = start - rng.Between(0, 7 * 86400);
        const int64_t roll = rng.Between(0, 99);
        // A roll of 70 means 3 cars. The crowded rules add 2 and allow the resulting 5, while the
        // easy rules cut the 3 down to 1. The inner max keeps the upper bound from falling below
        // the lower one, which std::clamp requires.
        const int cars = std::clamp((roll < 30   ? 1
                                     : roll < 65 ? 2
                                     : roll < 90 ? 3
                                                 : 4) +
                                        rules.npcExtraCars,
                                    1, std::max(1, rules.npcMaxCars));
        // Gold decides the best class a player may own: 150,000 gives 1 + 2 = 3, and 600,000 gives
        // 11 before the clamp to the highest class for sale.
        const int topClass =
            static_cast<int>(std::clamp<int64_t>(1 + player.gold / 60000, 1, kHighestClassForSale));
        for (int c = 0; c < cars; ++c) {
            // Cars come from the top class and up to three below it: a top class of 6 draws from 3
            // to 6, a top class of 2 from 1 to 2.
            const CarModel& model = RandomModel(rng, std::max(1, topClass - 3), topClass);
            const int color = model.colors[static_cast<size_t>(
                rng.Between(0, static_cast<int64_t>(model.colors.size()) - 1))];
            player.cars.push_back(NewCar(player, model, color));
        }
    }

    // Friendships: the simulated players know each other in small circles; each demo account
    // has many friends, a few of whom do not list it back.
    auto befriend = [this](int a, int b) {
        // Adds the friendship to both lists without looking for an earlier one; repeated entries
        // are removed once all friendships are made.
        players_[static_cast<size_t>(a)].friends.push_back(b);
        players_[static_cast<size_t>(b)].friends.push_back(a);
    };
    for (int n = humans; n < humans + simulated; ++n) {
        const int64_t circle = rng.Between(4, 20);
        // The circle counts draws, not friends: drawing oneself or the same player again adds
        // nobody new. With a single simulated player there is no one else to draw, so the loop is
        // skipped.
        for (int64_t k = 0; k < circle && simulated > 1; ++k) {
            const int other = humans + static_cast<int>(rng.Between(0, simulated - 1));
            if (other != n) {
                befriend(n, other);
            }
        }
    }
    for (int h = 0; h < humans; ++h) {
        std::vector<int> pool;
        for (int n = humans; n < humans + simulated; ++n) {
            pool.push_back(n);
        }
        const int count = std::min(rules.demoFriends, simulated);
        for (int c = 0; c < count; ++c) {
            // A partial shuffle: slot c swaps with itself or a later slot, so the first count
            // entries are all different. With 100 simulated players and 150 wanted friends, count
            // is 100 and each of them is picked once.
            const auto pick = static_cast<size_t>(rng.Between(c, simulated - 1));
            std::swap(pool[static_cast<size_t>(c)], pool[pick]);
            const int other = pool[static_cast<size_t>(c)];
            if (rng.Percent(rules.oneWayFriendPercent)) {
                players_[static_cast<size_t>(h)].friends.push_back(other);
            } else {
                befriend(h, other);
            }
        }
        for (int other = h + 1; other < humans; ++other) {
            // Starting at h + 1 visits each pair of demo accounts once. Fleet accounts are left
            // out, so they are not befriended with other demo accounts.
            if (!settings_.accounts[static_cast<size_t>(h)].fleet &&
                !settings_.accounts[static_cast<size_t>(other)].fleet) {
                befriend(h, other);
            }
        }
    }
    for (WorldPlayer& player : players_) {
        // std::unique drops only neighbouring repeats, so the sort has to come first. It also
        // gives the ascending order that the friends field promises.
        std::sort(player.friends.begin(), player.friends.end());
        player.friends.erase(std::unique(player.friends.begin(), player.friends.end()),
                             player.friends.end());
    }

    // The demo accounts' cars stand where a client finds something to do at once, and their
    // parks hold friends' cars.
    for (int h = 0; h < humans; ++h) {
        auto& cars = players_[static_cast<size_t>(h)].cars;
        for (size_t c = 0; c < cars.size(); ++c) {
            // The ages repeat after six cars, so a seventh would again have stood 13 hours. Only
            // the second car is parked with a double card. A car for which PlaceAtStart finds no
            // place stays at home.
            const int64_t age = kDemoCarAges[c % std::size(kDemoCarAges)];
            if (age >= 0) {
                PlaceAtStart(rng, h, cars[c], start - age, false, c == 1);
            }
        }
    }
    for (int h = 0; h < humans; ++h) {
        const WorldPlayer& host = players_[static_cast<size_t>(h)];
        for (int place : {1, 2, kLovePlace}) {
            // Places 1 and 2 are tried for every demo account, the love place in about 60 of 100
            // cases. Place 3 is not filled in this pass.
            if (place == kLovePlace && !rng.Percent(60)) {
                continue;
            }
            // Many draws can fail, as friends may be unsuitable or their cars already out, so up
            // to 40 are made. After that the place is left as it is.
            for (int tries = 0; tries < 40 && !host.friends.empty(); ++tries) {
                const int guest = host.friends[static_cast<size_t>(
                    rng.Between(0, static_cast<int64_t>(host.friends.size()) - 1))];
                WorldPlayer& visitor = players_[static_cast<size_t>(guest)];
                // Guests must be simulated players who pass the ListsPlayer check towards this
                // host, which matters because some friendships are one-way. The test for an empty
                // garage keeps the draw below from getting an upper bound of -1.
                if (visitor.human() || !ListsPlayer(guest, h) || visitor.cars.empty()) {
                    continue;
                }
                WorldCar& car = visitor.cars[static_cast<size_t>(
                    rng.Between(0, static_cast<int64_t>(visitor.cars.size()) - 1))];
                // A car stands in one park at a time, so one placed for an earlier host is passed
                // over. A refusal code of 0 means that the parking is allowed.
                if (car.parked() || ParkingRefusal(guest, car, h, place) != 0) {
                    continue;
                }
                Park(guest, car, h, place, start - rng.Between(20 * 60, 10 * 3600), false);
                break;
            }
        }
    }
    // Runs after the demo parks are filled, so that the other simulated cars do not take those
    // places first. Cars already sent there as guests are skipped.
    for (int n = humans; n < humans + simulated; ++n) {
        for (WorldCar& car : players_[static_cast<size_t>(n)].cars) {
            if (!car.parked() && rng.Percent(rules.npcParkedPercent)) {
                PlaceAtStart(rng, n, car, start - rng.Between(0, 14 * 3600),
                             rng.Percent(rules.npcLovePlacePercent),
                             rng.Percent(rules.npcDoubleCardPercent));
            }
        }
    }

    // What the simulated players will do next.
    for (int n = humans; n < humans + simulated; ++n) {
        WorldPlayer& player = players_[static_cast<size_t>(n)];
        if (rng.Percent(rules.npcProtectedAtStart)) {
            // The card began up to 20 hours ago, so with the default 24 hours it still has at
            // least 4 hours to run.
            player.protectStart = start - rng.Between(0, 20 * 3600);
            player.protectEnd = player.protectStart + rules.protectSeconds;
        }
        for (const WorldCar& car : player.cars) {
            // A car parked 10 hours ago for a stay of 6 would be overdue by 4 hours. Such cars,
            // and those at home, get a time between one minute and one hour after the start, which
            // spreads their first moves out.
            int64_t due =
                car.parked() ? car.parkTime + StayLength(n, car.garageId, car.parkTime) : start;
            if (due <= start) {
                due = start + rng.Between(60, 3600);
            }
            events_.insert({due, EventKind::CarMove, n, car.garageId});
        }
        // The first visit starts a chain, since VisitOwnPark schedules the one after it. The event
        // concerns no particular car, hence garage id 0.
        events_.insert({start + rng.Between(10 * 60, 6 * 3600), EventKind::OwnerVisit, n, 0});
    }
}

// Tries up to ten randomly drawn friends as hosts and parks at the first that accepts. On false
// nothing was parked and the car is unchanged.
bool GameWorld::PlaceAtStart(Rng& rng, int owner, WorldCar& car, int64_t parkTime, bool love,
                             bool doubleCard) {
    const auto& friends = players_[static_cast<size_t>(owner)].friends;
    for (int tries = 0; tries < 10 && !friends.empty(); ++tries) {
        const int host =
            friends[static_cast<size_t>(rng.Between(0, static_cast<int64_t>(friends.size()) - 1))];
        int place = -1;
        if (love) {
            place = kLovePlace;
        } else {
            // Begins at a random ordinary place and goes round: first = 2 tries places 3, 1 and 2.
            // If none is free, place stays -1 and another host is drawn.
            const int64_t first = rng.Between(0, 2);
            for (int64_t k = 0; k < 3 && place < 0; ++k) {
                const int candidate = 1 + static_cast<int>((first + k) % 3);
                if (players_[static_cast<size_t>(host)]
                        .park[static_cast<size_t>(candidate)]
                        .free()) {
                    place = candidate;
                }
            }
        }
        if (place >= 0 && ParkingRefusal(owner, car, host, place) == 0) {
            Park(owner, car, host, place, parkTime, doubleCard);
            return true;
        }
    }
    return false;
}

}  // namespace kelvarin::sandbox
