// The pieces of the game's answers, as the game shapes them.
#include "game/car_catalog.h"
#include "game/game_messages.h"
#include "game/game_world.h"

namespace kelvarin::sandbox {

// A refusal holds just the code and its text, with none of the player's figures.
Json::Value GameWorld::Refusal(int code) {
    Json::Value answer(Json::objectValue);
    answer["mc"] = code;
    answer["msg"] = GameMessage(code);
    return answer;
}

// Adds the catalogue price of every car to the gold: 500 gold with cars priced 2000 and 3000 gives
// 5500. A model the catalogue does not know adds 0, though UserBlock still counts that car in
// car_num. The sum is worked out afresh on each call, so there is no stored total to keep in step.
// The index is not checked, here or in the other methods that take a player.
int64_t GameWorld::Assets(int player) const {
    const WorldPlayer& p = players_[static_cast<size_t>(player)];
    int64_t assets = p.gold;
    for (const WorldCar& car : p.cars) {
        const CarModel* model = FindCarModel(car.modelId);
        assets += model == nullptr ? 0 : model->price;
    }
    return assets;
}

// A park counts as full when its three standard places are taken.
bool GameWorld::ParkFull(int player) const {
    const auto& park = players_[static_cast<size_t>(player)].park;
    // Starts at 1 to leave out place 0: with all the later places taken, the park is full even if
    // place 0 is free.
    for (int place = 1; place < kPlaces; ++place) {
        if (park[static_cast<size_t>(place)].free()) {
            return false;
        }
    }
    return true;
}

// The level is derived from the experience on each call, so the two cannot disagree within an
// answer.
Json::Value GameWorld::Figures(int player) const {
    const WorldPlayer& p = players_[static_cast<size_t>(player)];
    Json::Value figures(Json::objectValue);
    figures["gold"] = static_cast<Json::Int64>(p.gold);
    figures["exp"] = static_cast<Json::Int64>(p.exp);
    figures["level"] = LevelForExp(p.exp);
    return figures;
}

// Starts from Figures, so a key added there shows up here as well. FriendEntry sets its keys by
// itself and has to be changed separately; it also carries no uid.
Json::Value GameWorld::UserBlock(int player) const {
    const WorldPlayer& p = players_[static_cast<size_t>(player)];
    Json::Value user = Figures(player);
    user["uid"] = p.uid;
    user["name"] = p.name;
    user["car_num"] = static_cast<int>(p.cars.size());
    user["assets"] = static_cast<Json::Int64>(Assets(player));
    user["red_vip"] = p.redVip;
    user["yellow_vip"] = p.yellowVip;
    user["last_login_time"] = static_cast<Json::Int64>(p.lastLoginTime);
    user["park_status"] = ParkFull(player) ? 1 : 0;
    return user;
}

Json::Value GameWorld::FriendEntry(int player) const {
    const WorldPlayer& p = players_[static_cast<size_t>(player)];
    Json::Value entry(Json::objectValue);
    entry["name"] = p.name;
    entry["gold"] = static_cast<Json::Int64>(p.gold);
    entry["assets"] = static_cast<Json::Int64>(Assets(player));
    entry["exp"] = static_cast<Json::Int64>(p.exp);
    entry["level"] = LevelForExp(p.exp);
    entry["red_vip"] = p.redVip;
    entry["park_status"] = ParkFull(player) ? 1 : 0;
    return entry;
}

// Gives an array, empty when no card is in effect. The double card belongs to the one car and
// shows only while it is parked; the protection belongs to the owner, so it is repeated on each of
// the owner's cars, parked or not.
Json::Value GameWorld::CarProps(int owner, const WorldCar& car, int64_t now) const {
    Json::Value props(Json::arrayValue);
    if (car.parked() && car.doubleCard) {
        Json::Value card(Json::objectValue);
        card["item_no"] = std::to_string(kDoubleCard);
        card["start_time"] = static_cast<Json::Int64>(car.parkTime);
        // The end is computed, not stored: parked at 1000 under a cap of 3600 seconds, the card
        // ends at 4600. It is not compared with now, so the entry remains after that time while
        // the car stays parked with its card.
        card["end_time"] =
            static_cast<Json::Int64>(car.parkTime + settings_.rules.earningCapSeconds);
        props.append(std::move(card));
    }
    const WorldPlayer& p = players_[static_cast<size_t>(owner)];
    if (Protected(p, now)) {
        Json::Value card(Json::objectValue);
        card["item_no"] = std::to_string(kAntiTicketCard);
        card["start_time"] = static_cast<Json::Int64>(p.protectStart);
        card["end_time"] = static_cast<Json::Int64>(p.protectEnd);
        props.append(std::move(card));
    }
    return props;
}

// Gives an object keyed by the place number as text, from "0" up, with an entry for every place. A
// free place has car_id "0" and no other key, so readers must test car_id before they look at the
// rest.
Json::Value GameWorld::Carport(int player, int64_t now) const {
    Json::Value carport(Json::objectValue);
    const WorldPlayer& p = players_[static_cast<size_t>(player)];
    for (int place = 0; place < kPlaces; ++place) {
        const WorldPlace& spot = p.park[static_cast<size_t>(place)];
        Json::Value entry(Json::objectValue);
        if (spot.free()) {
            entry["car_id"] = "0";
        } else {
            const WorldPlayer& owner = players_[static_cast<size_t>(spot.owner)];
            const WorldCar* car = nullptr;
            // A place records its car as an owner index and a garage id, so the car itself has to
            // be found among the owner's cars.
            for (const WorldCar& candidate : owner.cars) {
                if (candidate.garageId == spot.garageId) {
                    car = &candidate;
                }
            }
            // A place whose car is not found among the owner's cars is shown just like a free one.
            if (car == nullptr) {
                entry["car_id"] = "0";
            } else {
                const CarModel* model = FindCarModel(car->modelId);
                entry["car_id"] = std::to_string(car->modelId);
                entry["cartype"] = model == nullptr ? 0 : model->type;
                entry["color"] = car->color;
                entry["park_time"] = static_cast<Json::Int64>(car->parkTime);
                // The props are asked for with the car's owner, not the park's: the protection
                // shown is that of the player whose car stands here.
                entry["props"] = CarProps(spot.owner, *car, now);
                entry["user_info"]["uid"] = owner.uid;
                entry["user_info"]["name"] = owner.name;
            }
        }
        carport[std::to_string(place)] = std::move(entry);
    }
    return carport;
}

Json::Value GameWorld::GarageEntry(int owner, const WorldCar& car, int64_t now) const {
    const CarModel* model = FindCarModel(car.modelId);
    Json::Value entry(Json::objectValue);
    entry["car_id"] = std::to_string(car.modelId);
    entry["cartype"] = model == nullptr ? 0 : model->type;
    entry["color"] = car.color;
    entry["report_times"] = car.reportTimes;
    entry["props"] = CarProps(owner, car, now);
    // The key appears only on a car with an end time; its absence means the car has none.
    if (car.expiresAt != 0) {
        entry["expire_time"] = static_cast<Json::Int64>(car.expiresAt);
    }
    Json::Value& info = entry["park_info"];
    info["park_time"] = static_cast<Json::Int64>(car.parked() ? car.parkTime : 0);
    // Ports count from 1 here so that 0 can mean not parked: place 2 becomes port 3. Carport's
    // keys count the same places from 0.
    info["now_port"] = car.parked() ? car.place + 1 : 0;
    // car.park serves as an index into the players, so it is read only once the car is known to be
    // parked. "0" stands for no park.
    info["now_park"] = car.parked() ? players_[static_cast<size_t>(car.park)].uid : "0";
    info["last_port"] = car.lastPlace + 1;
    // kNobody has to be ruled out before lastPark is used as an index.
    info["last_park"] =
        car.lastPark == kNobody ? "0" : players_[static_cast<size_t>(car.lastPark)].uid;
    return entry;
}

}  // namespace kelvarin::sandbox
