#pragma once

#include <json/value.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "game/game_statistics.h"
#include "game/world_clock.h"
#include "game/world_model.h"
#include "game/world_rules.h"
#include "login_service.h"

namespace kelvarin::sandbox {

class Rng;

struct WorldSettings {
    uint64_t seed = 1;
    int players = 300;  // all players, the demo accounts among them
    std::vector<DemoAccount> accounts = DefaultDemoAccounts();
    WorldRules rules;
};

// The game's simulated world: players with parks, cars, friends and cards, simulated players
// who come and go, and the game's rules. Seeded and deterministic: its course follows from
// the seed, the clock and the demo players' actions. Every operation first brings the world
// up to the clock's time. Safe to use from several threads (one lock over the world).
//
// Operations of the game API return the whole answer object, texts in UTF-8; "mc" is 0 on
// success and a game code otherwise (with the code's message in "msg").
class GameWorld {
public:
    // The world tells each of the statistics what happens to the demo account it follows.
    GameWorld(WorldSettings settings, std::shared_ptr<WorldClock> clock,
              const std::vector<std::shared_ptr<GameStatistics>>& statistics = {});
    GameWorld(const GameWorld&) = delete;
    GameWorld& operator=(const GameWorld&) = delete;

    const WorldSettings& settings() const { return settings_; }
    int64_t Now() const { return clock_->Now(); }
    // Brings the world up to the clock's time and returns the time it is at.
    int64_t CatchUp();

    // The game's uid of a demo account, "" for an account that is not a player.
    std::string UidOfAccount(const std::string& uin) const;
    // The player opens the game: the last login moves to now. Returns the server time, or 0
    // for an unknown uid.
    int64_t EnterGame(const std::string& uid);

    Json::Value OwnScene(const std::string& uid);
    Json::Value FriendScene(const std::string& uid, const std::string& target);
    Json::Value DailyGuide(const std::string& uid);
    Json::Value SignIn(const std::string& uid);
    Json::Value ShowCars(const std::string& uid, const std::string& target);
    Json::Value FindReport(const std::string& uid);
    // card: 0 for none.
    Json::Value PlaceCar(const std::string& uid, const std::string& target, int place, int garageId,
                         int card);
    Json::Value SaveParts(const std::string& uid, int place);
    Json::Value StickBill(const std::string& uid, int place, bool half);
    Json::Value Report(const std::string& uid, const std::string& target, int place);
    Json::Value UseProp(const std::string& uid, int card);

    struct GiftResult {
        int code = 0;  // 0 granted or already granted today; -2 not a red-diamond member
        bool granted = false;
        int gold = 0;
        std::string message;
    };
    GiftResult VipGift(const std::string& uid);

    struct TestDriveResult {
        int code = 0;  // 0 success
        std::string message;
        int garageId = 0;
    };
    TestDriveResult TestDrive(const std::string& uid, int card, int color, int modelId);

    // For tests and statistics.
    bool Lists(const std::string& uid, const std::string& friendUid) const;
    size_t PendingEvents() const;
    size_t PlayerCount() const;

private:
    // Something a simulated player will do, or a test-drive car's end.
    enum class EventKind { CarMove = 0, OwnerVisit = 1, TestCarEnd = 2 };
    struct Event {
        int64_t time;
        EventKind kind;
        int player;
        int garageId;
        auto operator<=>(const Event&) const = default;
    };

    // world_generation.cpp
    void Generate(int64_t start);
    bool PlaceAtStart(Rng& rng, int owner, WorldCar& car, int64_t parkTime, bool love,
                      bool doubleCard);

    // world_npc.cpp
    // Runs every event due up to the clock's time and returns the time the world is at now
    // (a clock set back does not take the world back).
    int64_t Catch();
    void Run(const Event& event);
    void MoveSimulatedCar(int owner, int garageId, int64_t now);
    void VisitOwnPark(int owner, int64_t now);
    int64_t StayLength(int owner, int garageId, int64_t now) const;

    // game_world.cpp: the frame of the player's operations
    // Runs work(p, now) for the player with the uid, with the lock held and the world brought
    // up to the clock; an unknown uid gets UnknownPlayer() of work's result instead.
    template <typename Work>
    auto AsPlayer(const std::string& uid, Work&& work);
    // The same for work on a second player: work(p, t, now); an unknown target is refused
    // like an unknown player.
    template <typename Work>
    Json::Value AsPlayerWith(const std::string& uid, const std::string& target, Work&& work);
    // The answer to an unknown player, one for each kind of result.
    template <typename Result>
    static Result UnknownPlayer();
    // Counts the player's deed when the statistics follow the player, and says whether they do.
    bool CountDeed(int player, GameStatistics::Deed deed, int64_t now);

    // game_world.cpp: the rules
    int Find(const std::string& uid) const;
    WorldCar* FindCar(int owner, int garageId);
    bool ListsPlayer(int player, int other) const;
    bool Protected(const WorldPlayer& player, int64_t now) const;
    int64_t Earned(const WorldCar& car, int64_t now) const;
    int64_t MinutesStood(const WorldCar& car, int64_t now) const;
    int LovePlacesHeld(int owner) const;
    int ParkingRefusal(int owner, const WorldCar& car, int park, int place) const;
    void Park(int owner, WorldCar& car, int park, int place, int64_t now, bool doubleCard);
    void SendHome(int owner, WorldCar& car, int64_t now);
    void EndTestCar(int owner, int garageId, int64_t now);
    // Hands a followed player's gold and experience to its statistics.
    void TellFigures(int player, int64_t now);
    // The statistics that follow the player; nullptr for a player nobody follows.
    GameStatistics* Followed(int player) const;

    // world_answers.cpp
    Json::Value UserBlock(int player) const;
    Json::Value Carport(int player, int64_t now) const;
    Json::Value CarProps(int owner, const WorldCar& car, int64_t now) const;
    Json::Value FriendEntry(int player) const;
    Json::Value GarageEntry(int owner, const WorldCar& car, int64_t now) const;
    Json::Value Figures(int player) const;
    static Json::Value Refusal(int code);
    int64_t Assets(int player) const;
    bool ParkFull(int player) const;

    const WorldSettings settings_;
    const std::shared_ptr<WorldClock> clock_;
    // Per demo account, in the order of the settings' accounts: the statistics following it.
    std::vector<std::shared_ptr<GameStatistics>> followed_;
    mutable std::mutex mutex_;
    int64_t worldTime_ = 0;  // the time the world has been brought up to
    std::vector<WorldPlayer> players_;
    std::unordered_map<std::string, int> byUid_;
    std::map<std::string, int> byUin_;
    std::set<Event> events_;
};

}  // namespace kelvarin::sandbox
