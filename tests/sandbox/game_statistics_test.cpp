// The statistics of the followed account: its calls and the faults it met, the minutes its
// cars earned against the minutes they could have, and the same per game day.
#include <gtest/gtest.h>
#include <httplib.h>
#include <json/reader.h>
#include <json/writer.h>


#include "game/car_catalog.h"
#include "game/game_server.h"
#include "game/statistics_server.h"
#include "game_test_fixture.h"

namespace kelvarin::sandbox::test {
namespace {

using Minutes = std::map<int, int64_t>;  // by garage id

Json::Value Stats(GameInstallation& game) {
    return game.statistics->Snapshot();
}

Minutes CarMinutes(const Json::Value& stats, const char* field) {
    Minutes minutes;
    for (const Json::Value& car : stats["cars"]) {
        minutes[car["garageId"].asInt()] = car[field].asInt64();
    }
    return minutes;
}

int64_t Sum(const Json::Value& entries, const char* field) {
    int64_t sum = 0;
    for (const Json::Value& entry : entries) {
        sum += entry[field].asInt64();
    }
    return sum;
}

int RateOf(int garageId, GamePlayer& player) {
    const int model =
        std::stoi(Cars(player)["data"]["garage"][std::to_string(garageId)]["car_id"].asString());
    return FindCarModel(model)->Rate();
}

// A free standard place in that park, -1 when it is full.
int FreePlaceIn(GamePlayer& player, const std::string& park) {
    const Json::Value carport = Scene(player, park)["data"]["park"]["carport"];
    for (int place : {1, 2, 3}) {
        if (carport[std::to_string(place)]["car_id"].asString() == "0") {
            return place;
        }
    }
    return -1;
}

int TestDrive(GamePlayer& player) {
    const Answer answer = player.Post(
        kGameHost,
        std::string(GameServer::kTestDrivePath) + "?g_tk=" + std::to_string(player.gtk()),
        "item=50&subitem=50&subtype=2&uid=50&color=4&carno=40");
    const size_t at = answer.body.find("garage_id=\"");
    return at == std::string::npos ? 0 : std::stoi(answer.body.substr(at + 11));
}

TEST_F(GameSandboxTest, EarnedMinutesAreTheMinutesTheGamePaysFor) {
    GamePlayer player = Open("10001");
    GamePlayer host = Open("10002");
    Json::Value stats = Stats(game_);
    EXPECT_EQ(stats["since"].asInt64(), kStart);
    EXPECT_EQ(stats["uid"].asString(), player.uid());
    EXPECT_EQ(stats["possibleMinutes"].asInt64(), 0);

    // An hour on: the car parked 13 hours before the account came had stopped earning before
    // then, car 4 stands at home, the others earn every minute.
    clock_->Advance(3600);
    stats = Stats(game_);
    EXPECT_EQ(CarMinutes(stats, "earnedMinutes"),
              (Minutes{{1, 0}, {2, 60}, {3, 60}, {4, 0}, {5, 60}}));
    EXPECT_EQ(CarMinutes(stats, "possibleMinutes"),
              (Minutes{{1, 60}, {2, 60}, {3, 60}, {4, 60}, {5, 60}}));

    // Car 4 goes out half a minute into a minute and stands past the twelve-hour cap.
    clock_->Advance(30);
    const auto first = FreeSpot(player, world());
    ASSERT_TRUE(first);
    ASSERT_EQ(Place(player, *first, 4)["mc"].asInt(), 0);
    clock_->Advance(12 * 3600 + 5 * 60);
    EXPECT_EQ(CarMinutes(Stats(game_), "earnedMinutes")[4], 720);

    // Moved on into the other demo account's park: the gold paid for the parking is the
    // model's rate for exactly the minutes counted.
    // (The host first clears a place of its park by ticketing whoever stands there.)
    for (int place = 1; place <= 3 && FreePlaceIn(player, host.uid()) < 0; ++place) {
        Stick(host, place, false);
    }
    const Spot inHostsPark{host.uid(), FreePlaceIn(player, host.uid())};
    ASSERT_GT(inHostsPark.place, 0);
    const Json::Value moved = Place(player, inHostsPark, 4);
    ASSERT_EQ(moved["mc"].asInt(), 0) << moved;
    EXPECT_EQ(moved["car"]["earned"].asInt64(), 720 * RateOf(4, player));

    // Ticketed after 20 minutes and a half, it goes home and earns no more.
    clock_->Advance(20 * 60 + 30);
    ASSERT_EQ(Stick(host, inHostsPark.place, false)["mc"].asInt(), 0);
    clock_->Advance(3600);
    stats = Stats(game_);
    EXPECT_EQ(CarMinutes(stats, "earnedMinutes")[4], 740);
    const int64_t possibleNow = (clock_->Now() - kStart) / 60;
    EXPECT_EQ(CarMinutes(stats, "possibleMinutes")[4], possibleNow);

    // A test-drive car joins later: possible minutes count from its arrival only.
    const int testCar = TestDrive(player);
    ASSERT_GT(testCar, 5);
    clock_->Advance(2 * 3600);
    stats = Stats(game_);
    EXPECT_EQ(CarMinutes(stats, "possibleMinutes")[testCar], 120);
    EXPECT_EQ(CarMinutes(stats, "earnedMinutes")[testCar], 0);

    // The totals are the cars' sums.
    EXPECT_EQ(stats["earnedMinutes"].asInt64(), Sum(stats["cars"], "earnedMinutes"));
    EXPECT_EQ(stats["possibleMinutes"].asInt64(), Sum(stats["cars"], "possibleMinutes"));
    EXPECT_DOUBLE_EQ(stats["utilization"].asDouble(),
                     static_cast<double>(stats["earnedMinutes"].asInt64()) /
                         static_cast<double>(stats["possibleMinutes"].asInt64()));
}

TEST_F(GameSandboxTest, TestCarStopsCountingWhenItLeaves) {
    GamePlayer player = Open("10001");
    const int testCar = TestDrive(player);
    ASSERT_GT(testCar, 0);
    const auto spot = FreeSpot(player, world());
    ASSERT_TRUE(spot);
    ASSERT_EQ(Place(player, *spot, testCar)["mc"].asInt(), 0);
    // The test car stays three days; a day after it left nothing of it grows.
    clock_->Advance(4 * 86400);
    const Json::Value stats = Stats(game_);
    const Json::Value& car = stats["cars"][static_cast<Json::ArrayIndex>(testCar - 1)];
    ASSERT_EQ(car["garageId"].asInt(), testCar);
    EXPECT_FALSE(car["inGarage"].asBool());
    EXPECT_EQ(car["possibleMinutes"].asInt64(), 3 * 24 * 60);
    EXPECT_EQ(car["earnedMinutes"].asInt64(), 720);
}

TEST_F(GameSandboxTest, DaysSplitAtTheGameDayBoundary) {
    GamePlayer player = Open("10001");
    auto goldOf = [&player] { return OwnScene(player)["user"]["gold"].asInt64(); };
    const int64_t goldAtStart = goldOf();  // the day's login gift is taken here

    const auto spot = FreeSpot(player, world());
    ASSERT_TRUE(spot);
    ASSERT_EQ(Place(player, *spot, 4)["mc"].asInt(), 0);
    clock_->Set(kNextDay - 60);
    const int64_t goldBeforeMidnight = goldOf();
    clock_->Set(kNextDay + 3600);
    const auto next = FreeSpot(player, world(), {spot->park});
    ASSERT_TRUE(next);
    ASSERT_EQ(Place(player, *next, 4)["mc"].asInt(), 0);
    const int64_t goldAfter = goldOf();

    const Json::Value stats = Stats(game_);
    const Json::Value& days = stats["days"];
    ASSERT_EQ(days.size(), 2u);
    EXPECT_EQ(days[0]["date"].asString(), "2025-12-16");
    EXPECT_EQ(days[1]["date"].asString(), "2025-12-17");
    EXPECT_EQ(days[1]["day"].asInt64(), days[0]["day"].asInt64() + 1);
    EXPECT_EQ(days[0]["moves"].asInt(), 1);
    EXPECT_EQ(days[1]["moves"].asInt(), 1);
    // Gold is the net change of each day; experience came with the moves.
    EXPECT_EQ(
        days[0]["gold"].asInt64() + days[1]["gold"].asInt64(),
        goldAfter - goldAtStart + days[0]["gold"].asInt64() - (goldBeforeMidnight - goldAtStart));
    EXPECT_EQ(days[1]["gold"].asInt64(), goldAfter - goldBeforeMidnight);
    EXPECT_GT(days[1]["exp"].asInt64(), 0);
    // Five cars for the 14.5 hours of the first day and the hour of the second.
    EXPECT_EQ(days[0]["possibleMinutes"].asInt64(), 5 * 870);
    EXPECT_EQ(days[1]["possibleMinutes"].asInt64(), 5 * 60);
    EXPECT_EQ(Sum(days, "earnedMinutes"), stats["earnedMinutes"].asInt64());
    EXPECT_EQ(Sum(days, "possibleMinutes"), stats["possibleMinutes"].asInt64());
    EXPECT_EQ(Sum(days, "calls"), stats["callsTotal"].asInt64());
    // Car 4 earned its 12 capped hours, 2.5 of them after midnight.
    EXPECT_EQ(CarMinutes(stats, "earnedMinutes")[4], 720);
}

TEST_F(GameSandboxTest, CallsAreCountedPerMethodFaultedOnesToo) {
    GamePlayer player = Open("10001");
    GamePlayer other = Open("10002");
    const Json::Value before = Stats(game_);
    EXPECT_EQ(before["calls"]["appframe"].asInt(), 1);
    EXPECT_EQ(before["calls"]["canvas"].asInt(), 1);

    OwnScene(player);
    Cars(player);
    OwnScene(other);  // not the followed account's
    player.Call("method=no.such.method");
    player.Get(kStaticHost, "/app347/game_configs.1.1.57.bin");
    FaultPlan plan;
    plan.percent[FaultKind::Http500] = 100;
    sandbox_.SetFaults(plan);
    OwnScene(player);
    OwnScene(player);
    sandbox_.SetFaults({});

    const Json::Value after = Stats(game_);
    EXPECT_EQ(after["calls"]["user.scene"].asInt() - before["calls"]["user.scene"].asInt(), 3);
    EXPECT_EQ(after["calls"]["car.show"].asInt() - before["calls"]["car.show"].asInt(), 1);
    EXPECT_EQ(after["calls"]["other"].asInt(), 1);
    EXPECT_EQ(after["calls"]["config"].asInt(), 1);
    EXPECT_EQ(after["callsTotal"].asInt() - before["callsTotal"].asInt(), 6);
    EXPECT_EQ(after["faults"]["http500"].asInt(), 2);
    EXPECT_EQ(after["faults"]["reset"].asInt(), 0);
}

TEST_F(GameSandboxTest, StatisticsServerAnswersJsonOnLoopback) {
    GamePlayer player = Open("10001");
    StatisticsServer server(game_.statistics);
    ASSERT_TRUE(server.Start(0));
    httplib::Client client("127.0.0.1", server.port());
    const auto result = client.Get("/stats");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->get_header_value("Content-Type").rfind("application/json", 0), 0u);
    Json::Value stats;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    ASSERT_TRUE(reader->parse(result->body.data(), result->body.data() + result->body.size(),
                              &stats, &errors));
    EXPECT_EQ(stats["account"].asString(), "10001");
    EXPECT_EQ(stats["uid"].asString(), player.uid());
    EXPECT_EQ(client.Get("/other")->status, 404);
    server.Stop();
    EXPECT_FALSE(client.Get("/stats"));
}

}  // namespace
}  // namespace kelvarin::sandbox::test
