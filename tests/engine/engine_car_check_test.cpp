// The comparison of the engine's cars with the game's: cars that a ticket or a report sent
// home, or that a move whose answer was lost put elsewhere, get their next move from where
// they really stand; cars that came or went are taken in or dropped. The garage is read only
// when somebody else can have moved a car, and then within a period of the first moment
// they could.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine_test_access.h"
#include "small_world.h"

namespace kelvarin::test {
namespace {

// The periodic car check, as the start of the timers queues it.
ScheduledAction* QueueCarCheck(SmallWorld& w) {
    auto check = std::make_unique<ScheduledAction>();
    check->kind = ActionKind::CarCheck;
    check->repeat = 1;
    check->due = w.Now() + ActionPeriod(ActionKind::CarCheck);
    ScheduledAction* record = check.get();
    Access(w.engine).QueueAction(std::move(check));
    return record;
}

// An own car standing in a friend's park, in the engine and in the game's garage alike.
Car* ParkedCar(SmallWorld& w, Json::Value& garage, const std::string& park, std::int32_t port,
               std::int64_t parkTime) {
    Car* car = w.AddCar(parkTime);
    car->nowPark = park;
    car->nowPort = port;
    garage["mc"] = 0;
    Json::Value& entry = garage["data"]["garage"][std::to_string(car->garageId)];
    entry["car_id"] = "7";
    entry["park_info"]["now_park"] = park;
    entry["park_info"]["now_port"] = port;
    entry["park_info"]["park_time"] = Json::Int64{parkTime};
    w.answers["car.show"] = garage;
    return car;
}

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
    Car* EngineCar(const std::string& park, std::int64_t parkTime) {
        Car* car = w_.AddCar(parkTime);
        car->nowPark = park;
        EXPECT_TRUE(Access(w_.engine).ScheduleMove(car, false));
        return car;
    }

    std::vector<std::int64_t> MovesOf(const Car* car) const {
        std::vector<std::int64_t> due;
        for (const auto& record : Inspect(w_.engine).scheduledActions()) {
            if (record->kind == ActionKind::MoveCar && record->car == car) {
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
        Access(w_.engine).myCars().clear();
        Access(w_.engine).scheduledActions().clear();
        w_.view.Clear();
        Car* car = EngineCar("111", now - 1800);
        w_.view.Clear();
        GameCar(car->garageId, c.gamePark, now - c.gameParkedAgo);

        Access(w_.engine).CheckMyCars();

        ASSERT_EQ(Inspect(w_.engine).myCars().size(), 1u);
        EXPECT_EQ(Inspect(w_.engine).myCars()[0].get(), car);  // the queue's pointers stay good
        EXPECT_EQ(MovesOf(car), std::vector<std::int64_t>{c.due});
        EXPECT_EQ(car->parkTime, c.parkTimeAfter < 0 ? 0 : now - c.parkTimeAfter);
        EXPECT_EQ(car->nowPark, c.gamePark.empty() ? "0" : c.gamePark);
        EXPECT_EQ(w_.view.Logs(),
                  c.logged ? std::vector<std::string>{c.logged} : std::vector<std::string>{});
    }
}

TEST_F(EngineCarCheckTest, ACarThatFoundNoPlaceKeepsItsRetry) {
    const std::int64_t now = w_.Now();
    Car* car = EngineCar("111", now - 3 * 3600);  // overdue: moves at once
    w_.AddFriend("111", 3);                       // ... but finds no place
    Access(w_.engine).scheduledActions().clear();
    Access(w_.engine).MoveCar(car);
    ASSERT_EQ(MovesOf(car), std::vector<std::int64_t>{600});

    GameCar(car->garageId, "111", now - 3 * 3600);
    Access(w_.engine).CheckMyCars();
    EXPECT_EQ(MovesOf(car), std::vector<std::int64_t>{600});
}

TEST_F(EngineCarCheckTest, CarsThatCameOrWentAreTakenInOrDropped) {
    const std::int64_t now = w_.Now();
    Car* kept = EngineCar("111", now - 600);
    Car* gone = EngineCar("222", now - 600);
    GameCar(kept->garageId, "111", now - 600);
    GameCar(9, "", 0);  // a test-drive car, new in the garage

    Access(w_.engine).CheckMyCars();

    ASSERT_EQ(Inspect(w_.engine).myCars().size(), 2u);
    EXPECT_EQ(Inspect(w_.engine).myCars()[0].get(), kept);
    EXPECT_EQ(Inspect(w_.engine).myCars()[1]->garageId, 9);
    EXPECT_EQ(MovesOf(kept), std::vector<std::int64_t>{7200 - 600});
    EXPECT_EQ(MovesOf(Inspect(w_.engine).myCars()[1].get()), std::vector<std::int64_t>{0});
    const bool goneQueued = std::any_of(Inspect(w_.engine).scheduledActions().begin(),
                                        Inspect(w_.engine).scheduledActions().end(),
                                        [&](const auto& record) { return record->car == gone; });
    EXPECT_FALSE(goneQueued);
}

TEST_F(EngineCarCheckTest, AnEngineWithoutCarsTakesThemAllAndABadAnswerChangesNothing) {
    const std::int64_t now = w_.Now();
    GameCar(3, "111", now - 119 * 60);
    GameCar(5, "", 0);
    Access(w_.engine).CheckMyCars();  // the load at the start had failed
    ASSERT_EQ(Inspect(w_.engine).myCars().size(), 2u);
    EXPECT_EQ(MovesOf(Inspect(w_.engine).myCars()[0].get()), std::vector<std::int64_t>{60});
    EXPECT_EQ(MovesOf(Inspect(w_.engine).myCars()[1].get()), std::vector<std::int64_t>{0});

    const size_t queued = Inspect(w_.engine).scheduledActions().size();
    for (const char* answer : {"refused", "not a garage"}) {
        Json::Value bad;
        bad["mc"] = std::string(answer) == "refused" ? 5 : 0;
        bad["data"]["garage"] = "broken";
        w_.answers["car.show"] = bad;
        Access(w_.engine).CheckMyCars();
        EXPECT_EQ(Inspect(w_.engine).myCars().size(), 2u) << answer;
        EXPECT_EQ(Inspect(w_.engine).scheduledActions().size(), queued) << answer;
    }
}

TEST_F(EngineCarCheckTest, ACheckWhoseAnswerWasLostComesAgainWithinAMinute) {
    const std::int64_t now = w_.Now();
    Car* car = EngineCar("111", now - 1800);
    GameCar(car->garageId, "", 0);  // sent home meanwhile
    auto check = std::make_unique<ScheduledAction>();
    check->kind = ActionKind::CarCheck;
    check->repeat = 1;
    check->due = now;
    ScheduledAction* record = check.get();
    Access(w_.engine).QueueAction(std::move(check));

    const Json::Value garage = w_.answers["car.show"];
    w_.answers["car.show"] = Json::Value();  // falls back to the game's fixed answer
    w_.game.SetApiRaw("car.show", "");       // ... which drops the connection
    Access(w_.engine).RunDueActions();
    EXPECT_EQ(record->due - w_.Now(), GameEngine::kLostAnswerRetrySeconds);

    // The next try notices the car at home and moves it at once; then the period again.
    w_.answers["car.show"] = garage;
    w_.clock.Advance(std::chrono::seconds{GameEngine::kLostAnswerRetrySeconds});
    Access(w_.engine).RunDueActions();
    EXPECT_EQ(record->due - w_.Now(), ActionPeriod(ActionKind::CarCheck));
    EXPECT_EQ(car->parkTime, 0);
}

TEST(EngineCarExposureTest, ACarIsOpenToOthersOnlyWhereAndWhenTheGameLetsThem) {
    struct Case {
        const char* name;
        const char* park;         // "0": at home
        std::int32_t port;        // 1: the love place
        std::int64_t parkedAgo;   // seconds
        std::int64_t cardEndsIn;  // seconds from now; 0: no anti-ticket card
        std::int64_t openIn;      // seconds from now; -1: never
    };
    const Case cases[] = {
        {"at home", "0", 0, 0, 0, -1},
        {"in its owner's own park", ScriptedGame::kUid, 2, 3600, 0, -1},
        {"in a love place, however long", "111", 1, 11 * 3600, 0, -1},
        {"just parked: once it may be ticketed", "111", 2, 300, 0, 600},
        {"parked an hour ago", "111", 3, 3600, 0, 0},
        {"under the card: once it ends", "111", 2, 3600, 7200, 7200},
        {"under the card: once it may be reported", "111", 2, 7 * 3600, 7200, 3600},
        {"a card that ends before a ticket is allowed", "111", 2, 300, 120, 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmallWorld w;
        const std::int64_t now = w.Now();
        Car* car = w.AddCar(std::string(c.park) == "0" ? 0 : now - c.parkedAgo);
        car->nowPark = c.park;
        car->nowPort = c.port;
        if (c.cardEndsIn > 0) {
            Access(w.engine).myPark().protect = true;
            Access(w.engine).myPark().protectStart = static_cast<std::int32_t>(now - 3600);
            Access(w.engine).myPark().protectEnd = static_cast<std::int32_t>(now + c.cardEndsIn);
        }
        const std::int64_t open = Inspect(w.engine).OpenToOthersFrom(now);
        if (c.openIn < 0) {
            EXPECT_EQ(open, GameEngine::kNever);
        } else {
            EXPECT_EQ(open - now, c.openIn);
        }
    }
}

TEST_F(EngineCarCheckTest, TheGarageIsLeftAloneWhileTheCardKeepsTicketsOffThenReadEachPeriod) {
    { w_.account.Lock()->autoParkingTime = 720; }  // no move of its own meanwhile
    const std::int64_t now = w_.Now();
    Car* car = EngineCar("111", now - 300);
    car->nowPort = 2;
    GameCar(car->garageId, "111", now - 300);
    Access(w_.engine).myPark().protect = true;
    Access(w_.engine).myPark().protectStart = static_cast<std::int32_t>(now - 3600);
    Access(w_.engine).myPark().protectEnd = static_cast<std::int32_t>(now + 7200);
    QueueCarCheck(w_);
    ASSERT_TRUE(Access(w_.engine).CheckMyCars());
    const size_t readsBefore = w_.Calls("car.show").size();

    std::vector<std::int64_t> reads;  // seconds from the start
    for (std::int64_t second = 0; second < 7200 + 3 * 900; second += 30) {
        w_.clock.Advance(std::chrono::seconds{30});
        Access(w_.engine).RunDueActions();
        if (w_.Calls("car.show").size() > readsBefore + reads.size()) {
            reads.push_back(w_.Now() - now);
        }
    }
    // None while the card is in force; the first within a period of its end, then each
    // period.
    ASSERT_GE(reads.size(), 2u);
    EXPECT_GE(reads[0], 7200);
    EXPECT_LT(reads[0], 7200 + 900 + 30);
    for (size_t i = 1; i < reads.size(); ++i) {
        EXPECT_GE(reads[i] - reads[i - 1], 900);
        EXPECT_LT(reads[i] - reads[i - 1], 900 + 30);
    }
}

TEST(EngineCarPromiseTest, ACarTicketedHomeIsNoticedWithinAPeriodAndMovedOnAtOnce) {
    // Seconds after the last garage read at which the owner tickets the car; the car has
    // stood an hour, so a ticket is possible all along.
    for (const std::int64_t ticketAfter : {5, 450, 895, 905, 1790}) {
        SCOPED_TRACE(ticketAfter);
        SmallWorld w;
        w.account.Lock()->autoParkingTime = 720;
        w.AddFriend("222");
        const std::int64_t start = w.Now();
        Json::Value garage;
        Car* car = ParkedCar(w, garage, "111", 2, start - 3600);
        ASSERT_TRUE(Access(w.engine).ScheduleMove(car, false));
        QueueCarCheck(w);
        ASSERT_TRUE(Access(w.engine).CheckMyCars());

        std::int64_t placedAfter = -1;
        for (std::int64_t second = 0; second < 3600 && placedAfter < 0; second += 5) {
            w.clock.Advance(std::chrono::seconds{5});
            if (w.Now() - start >= ticketAfter) {
                Json::Value& entry = garage["data"]["garage"][std::to_string(car->garageId)];
                entry["park_info"]["now_park"] = "0";
                entry["park_info"]["now_port"] = 0;
                entry["park_info"]["park_time"] = 0;
                std::lock_guard lock(w.mutex);
                w.answers["car.show"] = garage;
            }
            Access(w.engine).RunDueActions();
            for (const auto& placing : w.Calls("park.placing")) {
                if (placing.at("garage_id") == std::to_string(car->garageId)) {
                    placedAfter = w.Now() - start;
                }
            }
        }
        ASSERT_GE(placedAfter, ticketAfter);
        // Noticed within the period of the check, moved at the next tick.
        EXPECT_LE(placedAfter - ticketAfter, ActionPeriod(ActionKind::CarCheck) + 10);
        EXPECT_EQ(car->nowPark, "222");
    }
}

TEST(EngineCarNoticeTest, AParkLookedAtWithoutTheCarBringsTheCheckForward) {
    struct Case {
        const char* name;
        const char* standsThere;  // who the game shows in the car's place; "": nobody
        bool forward;
    };
    const Case cases[] = {
        {"the car stands where it was left", ScriptedGame::kUid, false},
        {"its place is empty", "", true},
        {"somebody else's car stands there", "93", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmallWorld w;
        const std::int64_t now = w.Now();
        w.AddFriend("111");
        Json::Value garage;
        ParkedCar(w, garage, "111", 3, now - 3600);
        w.parks["111"][2].ownerUid = c.standsThere;
        w.parks["111"][2].parkTime = now - 3600;
        ScheduledAction* check = QueueCarCheck(w);
        ASSERT_TRUE(Access(w.engine).CheckMyCars());
        const std::int64_t planned = check->due;
        ASSERT_EQ(planned, now + ActionPeriod(ActionKind::CarCheck));

        Car* moving = w.AddCar(0);  // at home: its search looks into the park of 111
        moving->nowPark = "0";
        Access(w.engine).MoveCar(moving);

        EXPECT_EQ(moving->nowPark, "111");
        EXPECT_EQ(check->due, c.forward ? w.Now() : planned);
    }
}

}  // namespace
}  // namespace kelvarin::test
