// The periodic comparison of the engine's cars with the game's: cars that a ticket or a
// report sent home, or that a move whose answer was lost put elsewhere, get their next move
// from where they really stand; cars that came or went are taken in or dropped.
#include <gtest/gtest.h>

#include <algorithm>

#include "small_world.h"

namespace kelvarin::test {
namespace {

class EngineCarCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        { w_.account.Lock()->autoParkingTime = 120; }
        garage_["mc"] = 0;
    }

    // A car of the game's garage: at home when park is empty.
    void GameCar(int garageId, const std::string& park, std::int64_t parkTime) {
        Json::Value& car = garage_["data"]["garage"][std::to_string(garageId)];
        car["car_id"] = "7";
        car["park_info"]["now_park"] = park.empty() ? "0" : park;
        car["park_info"]["park_time"] = Json::Int64{park.empty() ? 0 : parkTime};
        car["park_info"]["now_port"] = park.empty() ? 0 : 2;
        w_.answers["car.show"] = garage_;
    }

    // An engine car parked in `park`, with its move queued.
    _tagCar* EngineCar(const std::string& park, std::int64_t parkTime) {
        _tagCar* car = w_.AddCar(parkTime);
        car->nowPark = park;
        EXPECT_TRUE(w_.engine.ScheduleMove(car, false));
        return car;
    }

    std::vector<std::int64_t> MovesOf(const _tagCar* car) const {
        std::vector<std::int64_t> due;
        for (const auto& record : w_.engine.delayActions) {
            if (record->kind == DA_PARK_CAR && record->car == car) {
                due.push_back(record->due - w_.Now());
            }
        }
        return due;
    }

    SmallWorld w_;
    Json::Value garage_;
};

TEST_F(EngineCarCheckTest, ACarTheGameMovedOrSentHomeGetsItsMoveFromWhereItStands) {
    const std::int64_t now = w_.Now();
    struct Case {
        const char* name;
        std::string gamePark;  // "": at home
        std::int64_t gameParkedAgo;
        std::int64_t due;            // seconds from now
        std::int64_t parkTimeAfter;  // seconds before now; -1: 0 (at home)
        const char* logged;          // nullptr: nothing
    };
    const Case cases[] = {
        // The engine's own parking, which the game noted a second apart: nothing changes.
        {"as the engine has it", "111", 1801, 7200 - 1800, 1800, nullptr},
        {"ticketed", "", 0, 0, -1, nullptr},
        {"moved by a lost answer", "222", 60, 7200 - 60, 60, "【01小时59分】后再次换停【奥拓】."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w_.engine.myCars.clear();
        w_.engine.delayActions.clear();
        w_.view.Clear();
        _tagCar* car = EngineCar("111", now - 1800);
        w_.view.Clear();
        GameCar(car->garageId, c.gamePark, now - c.gameParkedAgo);

        w_.engine.CheckMyCars();

        ASSERT_EQ(w_.engine.myCars.size(), 1u);
        EXPECT_EQ(w_.engine.myCars[0].get(), car);  // the queue's pointers stay good
        EXPECT_EQ(MovesOf(car), std::vector<std::int64_t>{c.due});
        EXPECT_EQ(car->parkTime, c.parkTimeAfter < 0 ? 0 : now - c.parkTimeAfter);
        EXPECT_EQ(car->nowPark, c.gamePark.empty() ? "0" : c.gamePark);
        EXPECT_EQ(w_.view.Logs(),
                  c.logged ? std::vector<std::string>{c.logged} : std::vector<std::string>{});
    }
}

TEST_F(EngineCarCheckTest, ACarThatFoundNoPlaceKeepsItsRetry) {
    const std::int64_t now = w_.Now();
    _tagCar* car = EngineCar("111", now - 3 * 3600);  // overdue: moves at once
    w_.AddFriend("111", 3);                           // ... but finds no place
    w_.engine.delayActions.clear();
    w_.engine.MoveCar(car);
    ASSERT_EQ(MovesOf(car), std::vector<std::int64_t>{600});

    GameCar(car->garageId, "111", now - 3 * 3600);
    w_.engine.CheckMyCars();
    EXPECT_EQ(MovesOf(car), std::vector<std::int64_t>{600});
}

TEST_F(EngineCarCheckTest, CarsThatCameOrWentAreTakenInOrDropped) {
    const std::int64_t now = w_.Now();
    _tagCar* kept = EngineCar("111", now - 600);
    _tagCar* gone = EngineCar("222", now - 600);
    GameCar(kept->garageId, "111", now - 600);
    GameCar(9, "", 0);  // a test-drive car, new in the garage

    w_.engine.CheckMyCars();

    ASSERT_EQ(w_.engine.myCars.size(), 2u);
    EXPECT_EQ(w_.engine.myCars[0].get(), kept);
    EXPECT_EQ(w_.engine.myCars[1]->garageId, 9);
    EXPECT_EQ(MovesOf(kept), std::vector<std::int64_t>{7200 - 600});
    EXPECT_EQ(MovesOf(w_.engine.myCars[1].get()), std::vector<std::int64_t>{0});
    const bool goneQueued =
        std::any_of(w_.engine.delayActions.begin(), w_.engine.delayActions.end(),
                    [&](const auto& record) { return record->car == gone; });
    EXPECT_FALSE(goneQueued);
}

TEST_F(EngineCarCheckTest, AnEngineWithoutCarsTakesThemAllAndABadAnswerChangesNothing) {
    const std::int64_t now = w_.Now();
    GameCar(3, "111", now - 119 * 60);
    GameCar(5, "", 0);
    w_.engine.CheckMyCars();  // the load at the start had failed
    ASSERT_EQ(w_.engine.myCars.size(), 2u);
    EXPECT_EQ(MovesOf(w_.engine.myCars[0].get()), std::vector<std::int64_t>{60});
    EXPECT_EQ(MovesOf(w_.engine.myCars[1].get()), std::vector<std::int64_t>{0});

    const size_t queued = w_.engine.delayActions.size();
    for (const char* answer : {"refused", "not a garage"}) {
        Json::Value bad;
        bad["mc"] = std::string(answer) == "refused" ? 5 : 0;
        bad["data"]["garage"] = "broken";
        w_.answers["car.show"] = bad;
        w_.engine.CheckMyCars();
        EXPECT_EQ(w_.engine.myCars.size(), 2u) << answer;
        EXPECT_EQ(w_.engine.delayActions.size(), queued) << answer;
    }
}

TEST_F(EngineCarCheckTest, ACheckWhoseAnswerWasLostComesAgainWithinAMinute) {
    const std::int64_t now = w_.Now();
    _tagCar* car = EngineCar("111", now - 1800);
    GameCar(car->garageId, "", 0);  // sent home meanwhile
    auto check = std::make_unique<_tagDelayAction>();
    check->kind = DA_CAR_CHECK;
    check->repeat = 1;
    check->due = now;
    _tagDelayAction* record = check.get();
    w_.engine.QueueAction(std::move(check));

    const Json::Value garage = w_.answers["car.show"];
    w_.answers["car.show"] = Json::Value();  // falls back to the game's fixed answer
    w_.game.SetApiRaw("car.show", "");       // ... which drops the connection
    w_.engine.RunDueActions();
    EXPECT_EQ(record->due - w_.Now(), LogicTrellvox::kLostAnswerRetrySeconds);

    // The next try notices the car at home and moves it at once; then the period again.
    w_.answers["car.show"] = garage;
    w_.clock.Advance(std::chrono::seconds{LogicTrellvox::kLostAnswerRetrySeconds});
    w_.engine.RunDueActions();
    EXPECT_EQ(record->due - w_.Now(), ActionPeriod(DA_CAR_CHECK));
    EXPECT_EQ(car->parkTime, 0);
}

}  // namespace
}  // namespace kelvarin::test
