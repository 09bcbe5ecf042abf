#pragma once

#include <json/value.h>

#include <array>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/game_engine.h"
#include "engine_test_access.h"
#include "game/server_time.h"
#include "recording_view.h"
#include "scoped_temp_home.h"
#include "script_clock.h"
#include "scripted_game.h"

namespace kelvarin::test {

// A handful of parks behind the scripted game, for the engine's activities: friends' parks
// answer user.scene, the test decides what park.placing and the other calls answer. The engine
// is driven directly on the test's thread.
class SmallWorld {
public:
    // One parked car in a park of the world.
    struct Parked {
        std::string ownerUid;  // empty: the place is free
        std::string ownerName;
        std::int32_t carId = 7;
        std::int64_t parkTime = 0;
        bool protectedUntil = false;
        std::int64_t protectEnd = 0;
    };
    using Park = std::array<Parked, 4>;

    SmallWorld();
    ~SmallWorld();

    // A friend in the engine's list (in the order added) with a park of its own.
    void AddFriend(const std::string& uid, std::int32_t occupied = 0);
    // Fills the first `count` places of the park, standard places first (1, 2, 3, then 0).
    static void Fill(Park& park, std::int32_t count, std::int64_t parkTime);
    // The own car the tests move (rate 3, "奥拓").
    Car* AddCar(std::int64_t parkTime, std::int32_t rate = 3);

    // Fields of the calls of one method, in order.
    std::vector<std::map<std::string, std::string>> Calls(const std::string& method) const;
    std::vector<std::string> SceneUids() const;
    std::int64_t Now() const { return Inspect(engine).ServerTime(); }

    ScopedTempHome home;
    ScriptedGame game;
    ScriptClock clock;
    RecordingView view{[this] { return clock.Elapsed(); }};
    AccountRecord account{home.root()};
    GameEngine engine{view, clock, account, game.session};

    mutable std::mutex mutex;
    std::map<std::string, Park> parks;  // by uid
    // Code of park.placing by "uid:place", or "*:place" for every park (absent: 0); a placing
    // that succeeds fills the place.
    std::map<std::string, std::int32_t> placingCode;
    // Answers of other methods by method; absent: {"mc":0,...} as the handler builds it.
    std::map<std::string, Json::Value> answers;
    std::vector<std::pair<std::string, std::map<std::string, std::string>>> calls;
    std::int32_t gold = 1000;
    std::int32_t exp = 100;
    bool almanac = false;

private:
    Json::Value Answer(const std::string& method, const std::map<std::string, std::string>& form);
    Json::Value SceneOf(const std::string& uid) const;
    CarList ownModels_;
};

// A friend's car in a place of the engine's own park, by default there long enough to be
// ticketed.
inline void ParkCarInOwnPark(GameEngine& engine, size_t index, const std::string& uid,
                             std::int32_t minutes = 60, std::int32_t earned = 100) {
    Place& place = Access(engine).myPark().places[index];
    place.ownerUid = ScriptedGame::kUid;
    place.place = static_cast<std::int32_t>(index);
    place.carOwnerUid = uid;
    place.carOwnerName = "车主" + uid;
    place.carName = "奥拓";
    place.carId = 7;
    place.minutes = minutes;
    place.earned = earned;
    ++Access(engine).myPark().occupied;
}

}  // namespace kelvarin::test
