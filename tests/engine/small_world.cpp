/*
 * Gives an engine under test a small game to play against: the constructor seeds the engine's
 * tables directly and hands the scripted game a callback that answers its calls. Answer runs on
 * the server's thread, logs each call, then picks a friend's scene, a canned answer or a default
 * success that updates the parks and the user's totals. The test's thread reads the log through
 * Calls and SceneUids. The world's mutex guards parks and calls between the two threads.
 */
#include "small_world.h"

#include "engine_test_access.h"

namespace kelvarin::test {

SmallWorld::SmallWorld() {
    ResetServerTime();
    auto model = std::make_unique<Car>();
    model->carId = 7;
    model->name = "奥拓";
    model->rate = 3;
    // The table keeps a bare pointer. Moving the unique_ptr into ownModels_ leaves the Car at the
    // same address, so this entry stays valid.
    Access(engine).carTypeById()[7] = model.get();
    ownModels_.push_back(std::move(model));
    Access(engine).myUid() = ScriptedGame::kUid;
    Access(engine).userInfo().uid = ScriptedGame::kUid;
    Access(engine).userInfo().name = "测试玩家";
    Access(engine).userInfo().gold = gold;
    Access(engine).userInfo().exp = exp;
    game.SetHandler(
        [this](const std::string& method, const std::map<std::string, std::string>& form) {
            return Answer(method, form);
        });
}

SmallWorld::~SmallWorld() {
    // The handler uses parks, answers and the mutex, which are declared after game and so
    // destroyed before it. It has to go first.
    game.SetHandler(nullptr);
    ResetServerTime();
}

void SmallWorld::AddFriend(const std::string& uid, std::int32_t occupied) {
    auto entry = std::make_unique<Friend>();
    entry->uid = uid;
    entry->name = "好友" + uid;
    Access(engine).friendsByUid()[uid] = entry.get();
    Access(engine).friendList().push_back(std::move(entry));
    // Only the park needs the lock: a scene request may be reading parks on the server's thread.
    std::lock_guard lock(mutex);
    Fill(parks[uid], occupied, Now() - 3600);
}

// A count of 2 takes places 1 and 2 with owners "90" and "91"; counts above 4 stop at a full park.
void SmallWorld::Fill(Park& park, std::int32_t count, std::int64_t parkTime) {
    const size_t order[] = {1, 2, 3, 0};
    for (std::int32_t i = 0; i < count && i < 4; ++i) {
        Parked& place = park[order[i]];
        place.ownerUid = "9" + std::to_string(i);
        place.ownerName = "路人" + std::to_string(i);
        place.parkTime = parkTime;
    }
}

Car* SmallWorld::AddCar(std::int64_t parkTime, std::int32_t rate) {
    auto car = std::make_unique<Car>();
    car->garageId = static_cast<std::int32_t>(Inspect(engine).myCars().size()) + 1;
    car->carId = 7;
    car->name = "奥拓";
    car->rate = rate;
    car->color = 1;
    car->parkTime = static_cast<std::int32_t>(parkTime);
    Access(engine).myCars().push_back(std::move(car));
    // The list owns the car; the caller only borrows it.
    return Inspect(engine).myCars().back().get();
}

std::vector<std::map<std::string, std::string>> SmallWorld::Calls(const std::string& method) const {
    std::lock_guard lock(mutex);
    std::vector<std::map<std::string, std::string>> found;
    for (const auto& [name, form] : calls) {
        if (name == method) {
            found.push_back(form);
        }
    }
    return found;
}

std::vector<std::string> SmallWorld::SceneUids() const {
    std::vector<std::string> uids;
    for (const auto& form : Calls("user.scene")) {
        const auto uid = form.find("uid");
        // A scene request without a uid stays in the list as empty text, so the positions still
        // match the order of calls.
        uids.push_back(uid == form.end() ? "" : uid->second);
    }
    return uids;
}

// Takes no lock itself: Answer already holds the mutex, which is not recursive. An unknown uid
// gives four free places.
Json::Value SmallWorld::SceneOf(const std::string& uid) const {
    Json::Value root;
    root["mc"] = 0;
    root["friend_user"]["uid"] = uid;
    root["friend_user"]["name"] = "好友" + uid;
    Json::Value& carport = root["data"]["park"]["carport"];
    const auto found = parks.find(uid);
    for (int place = 0; place < 4; ++place) {
        Json::Value& entry = carport[std::to_string(place)];
        entry["car_id"] = "0";
        if (found == parks.end() || found->second[static_cast<size_t>(place)].ownerUid.empty()) {
            continue;
        }
        const Parked& car = found->second[static_cast<size_t>(place)];
        entry["car_id"] = std::to_string(car.carId);
        entry["park_time"] = Json::Int64{car.parkTime};
        entry["color"] = 1;
        entry["user_info"]["uid"] = car.ownerUid;
        entry["user_info"]["name"] = car.ownerName;
        if (car.protectedUntil) {
            Json::Value prop;
            prop["item_no"] = "48";
            prop["start_time"] = Json::Int64{car.protectEnd - 86400};
            prop["end_time"] = Json::Int64{car.protectEnd};
            entry["props"].append(prop);
        }
    }
    return root;
}

Json::Value SmallWorld::Answer(const std::string& method,
                               const std::map<std::string, std::string>& form) {
    std::lock_guard lock(mutex);
    // Logged before any answer is chosen, so refused calls are recorded too.
    calls.emplace_back(method, form);
    if (method == "user.scene" && form.count("uid") != 0) {
        return SceneOf(form.at("uid"));
    }
    // A canned answer returns here, before parks, gold or exp change.
    const auto canned = answers.find(method);
    if (canned != answers.end()) {
        return canned->second;
    }
    Json::Value ok;
    ok["mc"] = 0;
    if (method == "park.placing") {
        const std::int32_t place = std::stoi(form.at("place"));
        // The exact key wins over the wildcard, even with code 0: with "F1:2" at 0 and "*:2" at 5,
        // place 2 opens at F1 and refuses elsewhere.
        auto code = placingCode.find(form.at("uid") + ":" + form.at("place"));
        if (code == placingCode.end()) {
            code = placingCode.find("*:" + form.at("place"));
        }
        if (code != placingCode.end() && code->second != 0) {
            ok["mc"] = code->second;
            return ok;
        }
        Parked& spot = parks[form.at("uid")][static_cast<size_t>(place)];
        spot.ownerUid = ScriptedGame::kUid;
        spot.parkTime = Now();
        gold += 30;
        exp += 2;
        if (almanac) {
            ok["almanac_fix"] = 1;
        }
    }
    if (method == "park.placing" || method == "friend.stick_bill" || method == "friend.report") {
        gold += method == "park.placing" ? 0 : 40;
        exp += method == "park.placing" ? 0 : 3;
        // The answer carries running totals, not gains: from 1000 gold and 100 exp, a first bill
        // reports 1040 and 103.
        ok["user"]["gold"] = gold;
        ok["user"]["exp"] = exp;
    }
    return ok;
}

}  // namespace kelvarin::test
