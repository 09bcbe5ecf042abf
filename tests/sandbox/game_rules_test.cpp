// The game's rules as the server enforces them: where a car may park, what it earns, tickets,
// reports, cards, the daily sign-in and gift, and the parts that turn up on moves.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/car_catalog.h"
#include "game_test_fixture.h"

namespace kelvarin::sandbox::test {
namespace {

// A car as one garage answer showed it. It is a snapshot: later moves in a test do not change it,
// so tests that move a car keep track of its last park themselves.
struct OwnCar {
    int garageId = 0;
    int rate = 0;
    Spot at;  // park "" when at home
};

// Builds the list from a single request. Cars come in the order of jsoncpp's member names, so
// front() and cars[0] pick the same car as long as the garage keeps its keys.
std::vector<OwnCar> OwnCars(GamePlayer& player) {
    std::vector<OwnCar> cars;
    // Held by value, because the answer it is taken from is a temporary that is gone after this
    // statement.
    const Json::Value garage = Cars(player)["data"]["garage"];
    for (const std::string& id : garage.getMemberNames()) {
        const Json::Value& car = garage[id];
        // A model missing from the catalog gives the rate 0 instead of ending the test here.
        const CarModel* model = FindCarModel(std::stoi(car["car_id"].asString()));
        OwnCar own{std::stoi(id), model == nullptr ? 0 : model->Rate(), {}};
        // The port is the place plus one, and 0 means at home: port 1 is place 0, the love place,
        // and port 2 is place 1.
        if (car["park_info"]["now_port"].asInt() > 0) {
            own.at = {car["park_info"]["now_park"].asString(),
                      car["park_info"]["now_port"].asInt() - 1};
        }
        cars.push_back(own);
    }
    return cars;
}

// A uid that the player lists but that does not list the player back.
std::string OneWayFriend(GamePlayer& player, GameWorld& world) {
    for (const std::string& uid : FriendUids(player)) {
        if (!world.Lists(uid, player.uid())) {
            return uid;
        }
    }
    // Empty when every friend lists the player back; callers must check for it before using the
    // uid.
    return {};
}

// A mutual friend's standard place with a car in it.
std::optional<Spot> TakenSpot(GamePlayer& player, GameWorld& world) {
    for (const std::string& uid : FriendUids(player)) {
        // A friend who does not list the player would be refused with 301, which would hide the
        // 302 this place is wanted for.
        if (!world.Lists(uid, player.uid())) {
            continue;
        }
        const Json::Value carport = Scene(player, uid)["data"]["park"]["carport"];
        // Places 1 to 3 are the standard ones; the love place 0 is left out. The car_id "0" marks
        // a free place.
        for (int place = 1; place <= 3; ++place) {
            if (carport[std::to_string(place)]["car_id"].asString() != "0") {
                return Spot{uid, place};
            }
        }
    }
    return std::nullopt;
}

// Reading the balance asks for the player's own scene, and the first such request of a game day
// also pays the login gift. So a balance read beforehand already contains the gift and later
// differences stay exact.
int64_t Gold(GamePlayer& player) {
    return OwnScene(player)["user"]["gold"].asInt64();
}

TEST_F(GameSandboxTest, ParkingIsRefusedWhereTheGameForbidsIt) {
    GamePlayer player = Open("10001");
    const std::vector<OwnCar> cars = OwnCars(player);
    // Takes a car that stands nowhere, so the first successful parking in the table is its first
    // move in this test.
    const auto home =
        std::find_if(cars.begin(), cars.end(), [](const OwnCar& c) { return c.at.park.empty(); });
    ASSERT_NE(home, cars.end());
    const int car = home->garageId;
    const std::string oneWay = OneWayFriend(player, world());
    ASSERT_FALSE(oneWay.empty());
    const auto taken = TakenSpot(player, world());
    ASSERT_TRUE(taken);
    const auto free = FreeSpot(player, world());
    ASSERT_TRUE(free);
    // Someone in a friend's park that the player does not list.
    std::string stranger;
    for (const std::string& uid : FriendUids(player)) {
        const Json::Value carport = Scene(player, uid)["data"]["park"]["carport"];
        for (const std::string& place : carport.getMemberNames()) {
            const std::string owner = carport[place]["user_info"]["uid"].asString();
            // Looks for the owner of a parked car who is neither the player nor on the player's
            // list. An empty uid belongs to a free place.
            if (!owner.empty() && owner != player.uid() && !world().Lists(player.uid(), owner)) {
                stranger = owner;
            }
        }
        if (!stranger.empty()) {
            break;
        }
    }
    ASSERT_FALSE(stranger.empty());

    struct Case {
        const char* name;
        Spot spot;
        int garageId;
        std::string props;
        int mc;
    };
    // The order matters, as all cases share one world. Each refusal must leave the car and the
    // free place alone, or "a free place" would not answer 0. Only that case parks the car, which
    // sets up the last one: it asks for another place in the same park and still gets 304, so the
    // rule is about the park and not the place.
    const Case cases[] = {
        {"own park", {player.uid(), 1}, car, "", 300},
        {"a friend who does not list you", {oneWay, 1}, car, "", 301},
        {"a stranger", {stranger, 1}, car, "", 301},
        {"a place with a car", *taken, car, "", 302},
        {"no such place", {free->park, 4}, car, "", 303},
        {"no such car", *free, 99, "", 201},
        {"no such player", {"123", 1}, car, "", 200},
        {"a card that is not for parking", *free, car, "48", 602},
        {"a free place", *free, car, "", 0},
        {"the same park twice in a row", {free->park, free->place == 1 ? 2 : 1}, car, "", 304},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Json::Value answer = Place(player, c.spot, c.garageId, c.props);
        EXPECT_EQ(answer["mc"].asInt(), c.mc) << answer.toStyledString();
    }
    // The car still stands where the one accepted move put it, so the 304 after it changed
    // nothing.
    const Json::Value spot =
        Scene(player, free->park)["data"]["park"]["carport"][std::to_string(free->place)];
    EXPECT_EQ(spot["user_info"]["uid"].asString(), player.uid());
    // The clock has not moved during the test, so the parking time is the start time.
    EXPECT_EQ(spot["park_time"].asInt64(), kStart);
}

// The same two moves are made by both players: parking a second car in a love place gives 305 for
// the red diamond member and 0 for the other.
TEST_F(GameSandboxTest, RedDiamondMembersHoldOneLovePlaceAtATime) {
    GamePlayer red = Open("10001");
    GamePlayer plain = Open("10002");
    for (GamePlayer* player : {&red, &plain}) {
        const bool isRed = player == &red;
        SCOPED_TRACE(isRed ? "red" : "plain");
        const std::vector<OwnCar> cars = OwnCars(*player);
        std::vector<std::string> avoid;
        // Parks where the player's cars already stand are avoided, since returning to the same
        // park would be refused with 304. Cars at home add an empty name.
        for (const OwnCar& car : cars) {
            avoid.push_back(car.at.park);
        }
        // The last argument asks for a love place instead of a standard one.
        const auto first = FreeSpot(*player, world(), avoid, true);
        ASSERT_TRUE(first);
        avoid.push_back(first->park);
        const auto second = FreeSpot(*player, world(), avoid, true);
        ASSERT_TRUE(second);
        avoid.push_back(second->park);
        EXPECT_EQ(Place(*player, *first, cars[0].garageId)["mc"].asInt(), 0);
        EXPECT_EQ(Place(*player, *second, cars[1].garageId)["mc"].asInt(), isRed ? 305 : 0);
        if (isRed) {
            // Once the first car has left its love place, the second may take one.
            const auto elsewhere = FreeSpot(*player, world(), avoid);
            ASSERT_TRUE(elsewhere);
            // Moving the first car to a standard place lifts the limit. The refused place is then
            // asked for again and accepted, so the refusal had not taken it.
            EXPECT_EQ(Place(*player, *elsewhere, cars[0].garageId)["mc"].asInt(), 0);
            EXPECT_EQ(Place(*player, *second, cars[1].garageId)["mc"].asInt(), 0);
        }
    }
}

// Each case parks the car, lets time pass and moves it on, because a move pays out the parking it
// ends. The car then stands in a new park, which the next case must avoid.
TEST_F(GameSandboxTest, CarsEarnTheirRatePerMinuteUpToTwelveHours) {
    GamePlayer player = Open("10001");
    struct Case {
        const char* name;
        int64_t stand;
        bool doubleCard;
        int64_t minutes;  // the minutes that pay
    };
    // Paid minutes are whole minutes, capped at 720 and doubled by the card afterwards. 119
    // minutes and 59 seconds pay 119; thirteen hours are 780 minutes, cut to 720, or 1440 with a
    // card. Doubling before the cap would give 720 there.
    const Case cases[] = {
        {"a fresh car", 0, false, 0},
        {"half an hour", 30 * 60, false, 30},
        {"part of a minute does not pay", 119 * 60 + 59, false, 119},
        {"half an hour with a double card", 30 * 60, true, 60},
        {"twelve hours", 12 * 3600, false, 720},
        {"thirteen hours stop at twelve", 13 * 3600, false, 720},
        {"thirteen hours with a double card", 13 * 3600, true, 1440},
        {"two days", 48 * 3600, true, 1440},
    };
    OwnCar car = OwnCars(player).front();
    // With a rate of 0 every expectation below would hold without proving anything.
    ASSERT_GT(car.rate, 0);
    std::string lastPark = car.at.park;
    // The player starts with three double cards, exactly as many as the table uses, so none is
    // left for the refusal at the end.
    int cardsLeft = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Leaves out the park the car stands in now, as parking there twice in a row is refused.
        const auto first = FreeSpot(player, world(), {lastPark});
        ASSERT_TRUE(first);
        // A double card is handed in with the parking itself and not when the car leaves.
        ASSERT_EQ(Place(player, *first, car.garageId, c.doubleCard ? "24" : "")["mc"].asInt(), 0);
        cardsLeft -= c.doubleCard ? 1 : 0;
        clock_->Advance(c.stand);
        const int64_t before = Gold(player);  // after the day's login gift, if any
        const auto second = FreeSpot(player, world(), {first->park});
        ASSERT_TRUE(second);
        const Json::Value moved = Place(player, *second, car.garageId);
        ASSERT_EQ(moved["mc"].asInt(), 0);
        // The answer to a move reports what the finished parking earned, and its balance already
        // includes it.
        EXPECT_EQ(moved["car"]["earned"].asInt64(), car.rate * c.minutes);
        EXPECT_EQ(moved["user"]["gold"].asInt64(), before + car.rate * c.minutes);
        lastPark = second->park;
    }
    EXPECT_EQ(OwnScene(player)["data"]["package"]["props"]["props"]["24"]["num"].asInt(),
              cardsLeft);
    // Without cards a double card is refused.
    const auto spot = FreeSpot(player, world(), {lastPark});
    ASSERT_TRUE(spot);
    // 600 is the answer for a card the player does not have; 602, in other tests, is for a card of
    // the wrong kind.
    EXPECT_EQ(Place(player, *spot, car.garageId, "24")["mc"].asInt(), 600);
}

TEST_F(GameSandboxTest, TicketsTakeHalfOrAllAndRespectTheAntiTicketCard) {
    GamePlayer host = Open("10001");
    GamePlayer guest = Open("10002");
    // Room in the host's park: ticket whoever stands in a standard place if needed.
    clock_->Advance(16 * 60);
    int place = -1;
    // Finds a standard place that is free or can be cleared. The ticket is tried only when a car
    // stands there, and one that is refused simply leads on to the next place. After the sixteen
    // minutes no car is too freshly parked to be ticketed.
    for (int p = 1; p <= 3 && place < 0; ++p) {
        const Json::Value spot = OwnScene(host)["data"]["park"]["carport"][std::to_string(p)];
        if (spot["car_id"].asString() == "0" || Stick(host, p, false)["mc"].asInt() == 0) {
            place = p;
        }
    }
    ASSERT_GT(place, 0);

    // In Stick the last argument chooses the share: true takes half of the earnings, false takes
    // all.
    EXPECT_EQ(Stick(host, place, true)["mc"].asInt(), 400);  // nobody there
    EXPECT_EQ(Stick(host, 0, true)["mc"].asInt(), 401);      // the love place
    EXPECT_EQ(Stick(host, 4, true)["mc"].asInt(), 303);

    std::vector<OwnCar> cars = OwnCars(guest);
    // A car that already stands in the host's park could not be parked there again, so it is no
    // use here.
    std::erase_if(cars, [&](const OwnCar& car) { return car.at.park == host.uid(); });
    ASSERT_GE(cars.size(), 2u);
    const Spot there{host.uid(), place};
    ASSERT_EQ(Place(guest, there, cars[0].garageId)["mc"].asInt(), 0);
    // A car that has just been parked cannot be ticketed yet. After 15 minutes this refusal is
    // gone, and the 402 further down comes from the card alone.
    EXPECT_EQ(Stick(host, place, true)["mc"].asInt(), 403);
    clock_->Advance(15 * 60);

    // The guest's anti-ticket card protects the car; the guest holds one card.
    const Json::Value used = UseCard(guest, 48);
    ASSERT_EQ(used["mc"].asInt(), 0);
    // The protection lasts one day, 86400 seconds from its use.
    EXPECT_EQ(used["protect"]["end_time"].asInt64(), clock_->Now() + 86400);
    // The guest has a card in force and none left, and gets 600: having no card is answered before
    // the card in force. The host below still has another one and gets 601.
    EXPECT_EQ(UseCard(guest, 48)["mc"].asInt(), 600);
    // The double card exists only for parking and cannot be used by itself.
    EXPECT_EQ(UseCard(guest, 24)["mc"].asInt(), 602);
    EXPECT_EQ(Stick(host, place, true)["mc"].asInt(), 402);
    // The protection also shows in the host's park, on the place where the guest's car stands,
    // with the same end time.
    const Json::Value props =
        OwnScene(host)["data"]["park"]["carport"][std::to_string(place)]["props"];
    ASSERT_EQ(props.size(), 1u);
    EXPECT_EQ(props[0]["item_no"].asString(), "48");
    EXPECT_EQ(props[0]["end_time"], used["protect"]["end_time"]);
    EXPECT_TRUE(OwnScene(guest)["data"]["widget_used"]["props"].isMember("protect"));

    // A card cannot be used while one is in force.
    ASSERT_EQ(UseCard(host, 48)["mc"].asInt(), 0);
    EXPECT_EQ(UseCard(host, 48)["mc"].asInt(), 601);

    // A day later the card has run out; the car has earned for twelve hours at most.
    clock_->Advance(86400);
    // The car has stood for more than a day, so the cap of 720 minutes applies.
    const int64_t earned = cars[0].rate * 720;
    // Both balances are read after the day has changed, so the new day's login gift is in them
    // before the ticket is written.
    const int64_t hostGold = Gold(host);
    const int64_t guestGold = Gold(guest);
    const Json::Value half = Stick(host, place, true);
    ASSERT_EQ(half["mc"].asInt(), 0);
    EXPECT_EQ(half["user"]["gold"].asInt64(), hostGold + earned / 2);
    // The owner gets what is left after the host's half, so the two shares always add up to the
    // full earnings, even with an odd sum.
    EXPECT_EQ(Gold(guest), guestGold + earned - earned / 2);
    // The ticket empties the place and sends the car home, which is port 0 in the guest's garage.
    EXPECT_EQ(OwnScene(host)["data"]["park"]["carport"][std::to_string(place)]["car_id"].asString(),
              "0");
    EXPECT_EQ(
        Cars(guest)["data"]["garage"][std::to_string(cars[0].garageId)]["park_info"]["now_port"]
            .asInt(),
        0);

    // Taking all of it: the owner gets nothing of this parking.
    ASSERT_EQ(Place(guest, there, cars[1].garageId)["mc"].asInt(), 0);
    // Half an hour is past the 15 minutes and below the cap, so the whole sum is the rate times
    // 30.
    clock_->Advance(30 * 60);
    const int64_t guestBefore = Gold(guest);
    const int64_t hostBefore = Gold(host);
    const Json::Value all = Stick(host, place, false);
    ASSERT_EQ(all["mc"].asInt(), 0);
    EXPECT_EQ(all["user"]["gold"].asInt64(), hostBefore + cars[1].rate * 30);
    EXPECT_EQ(Gold(guest), guestBefore);
    // The first car's last parking was here, the second's too: neither may come straight back.
    EXPECT_EQ(Place(guest, there, cars[0].garageId)["mc"].asInt(), 304);
}

TEST_F(GameSandboxTest, ReportsNeedEightHoursAndAPlaceOnTheOwnersList) {
    GamePlayer reporter = Open("10001");
    GamePlayer owner = Open("10002");
    const std::vector<OwnCar> cars = OwnCars(owner);
    // The reporter's own park is left out because a report there is refused with 504, and the
    // car's present park because it may not stay there.
    const auto spot = FreeSpot(owner, world(), {reporter.uid(), cars[0].at.park});
    ASSERT_TRUE(spot);
    ASSERT_EQ(Place(owner, *spot, cars[0].garageId)["mc"].asInt(), 0);

    // One minute short of eight hours is refused with 500; with the minute added below, exactly
    // eight hours are enough.
    clock_->Advance(8 * 3600 - 60);
    EXPECT_EQ(ReportCar(reporter, *spot)["mc"].asInt(), 500);
    clock_->Advance(60);
    // The game lists the long-parked car among the report candidates.
    const Json::Value ranking = reporter.Call("method=friend.find_report")["data"]["ranking"];
    ASSERT_TRUE(ranking.isMember(owner.uid()));
    bool listed = false;
    // The ranking is keyed by the owner's uid, and each entry is an array: the test reads the park
    // at index 1 and the car's owner at index 3.
    for (const Json::Value& entry : ranking[owner.uid()]) {
        listed =
            listed || (entry[1].asString() == spot->park && entry[3].asString() == owner.uid());
    }
    EXPECT_TRUE(listed);

    const int64_t before = Gold(reporter);
    const Json::Value reported = ReportCar(reporter, *spot);
    ASSERT_EQ(reported["mc"].asInt(), 0);
    // Eight hours are 480 minutes, and the reporter gets half of what the car earned in them.
    EXPECT_EQ(reported["user"]["gold"].asInt64(), before + cars[0].rate * 480 / 2);
    EXPECT_EQ(
        Cars(owner)["data"]["garage"][std::to_string(cars[0].garageId)]["report_times"].asInt(), 1);
    EXPECT_EQ(ReportCar(reporter, *spot)["mc"].asInt(), 400);  // the car has gone home

    // A friend who does not list the reporter: the report is refused whatever the car's time.
    Spot oneWayCar;
    for (const std::string& uid : FriendUids(reporter)) {
        if (world().Lists(uid, reporter.uid())) {
            continue;
        }
        const Json::Value garage =
            reporter.Call("uid=" + uid + "&method=car.show")["data"]["garage"];
        for (const std::string& id : garage.getMemberNames()) {
            const Json::Value& info = garage[id]["park_info"];
            // A port above 1 means a standard place, and the reporter's own park is left out.
            // Otherwise 502 or 504 could be the answer instead of the 501 wanted here.
            if (info["now_port"].asInt() > 1 && info["now_park"].asString() != reporter.uid()) {
                oneWayCar = {info["now_park"].asString(), info["now_port"].asInt() - 1};
            }
        }
    }
    ASSERT_FALSE(oneWayCar.park.empty());

    const std::vector<OwnCar> ownCars = OwnCars(reporter);
    // A place above 0 leaves out cars at home and in a love place, which has a refusal of its own.
    const auto ownParked = std::find_if(ownCars.begin(), ownCars.end(),
                                        [](const OwnCar& car) { return car.at.place > 0; });
    ASSERT_NE(ownParked, ownCars.end());
    struct Case {
        const char* name;
        Spot spot;
        int mc;
    };
    // The test does not look whether a car stands in that love place or in the reporter's place 1,
    // so 502 and 504 must be given whether or not one does.
    const Case cases[] = {
        {"not on the owner's list", oneWayCar, 501}, {"the love place", {spot->park, 0}, 502},
        {"the own park", {reporter.uid(), 1}, 504},  {"an own car", ownParked->at, 503},
        {"no such place", {spot->park, 9}, 303},     {"no such player", {"123", 1}, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReportCar(reporter, c.spot)["mc"].asInt(), c.mc);
    }
}

TEST_F(GameSandboxTest, SignInAndLoginGiftComeOncePerGameDay) {
    GamePlayer player = Open("10001");
    // Asks the server on each call, so the same check can be repeated after the clock has moved.
    auto signedIn = [&] {
        return player.Call("method=daily_guide.show")["daily_guide"]["is_sign_in"].asInt();
    };
    // Asking is also collecting: the first call of a game day gets 200 and any further one 0.
    auto gift = [&] { return OwnScene(player)["daily_gift"]["gold"].asInt(); };

    EXPECT_EQ(gift(), 200);
    EXPECT_EQ(gift(), 0);
    // The login gift does not count as signing in; the two are kept apart.
    EXPECT_EQ(signedIn(), 0);
    // Read after the gift has been collected, so the 200 added below come from the sign-in.
    const int64_t before = Gold(player);
    const Json::Value signIn = player.Call("method=daily_guide.sign_in");
    ASSERT_EQ(signIn["mc"].asInt(), 0);
    EXPECT_EQ(signIn["user"]["gold"].asInt64(), before + 200);
    EXPECT_EQ(signedIn(), 1);
    EXPECT_EQ(player.Call("method=daily_guide.sign_in")["mc"].asInt(), 700);

    clock_->Set(kNextDay - 1);  // 23:59:59 in the game's time zone
    EXPECT_EQ(signedIn(), 1);
    EXPECT_EQ(gift(), 0);
    // The new day begins exactly at kNextDay: one second earlier both the sign-in and the gift
    // still belonged to the old day.
    clock_->Set(kNextDay);
    EXPECT_EQ(signedIn(), 0);
    EXPECT_EQ(gift(), 200);
    // Signing in on the following day raises the count of days to 2.
    EXPECT_EQ(player.Call("method=daily_guide.sign_in")["sign_days"].asInt(), 2);
}

// Moves one car until three parts have turned up, with 60 moves as the limit so that the loop ends
// even if they stay away.
TEST_F(GameSandboxTest, PartsTurnUpOnSomeMovesAndArePickedOnce) {
    GamePlayer player = Open("10001");
    OwnCar car = OwnCars(player).front();
    std::string lastPark = car.at.park;
    int without = 0;
    int parts = 0;
    for (int moves = 0; moves < 60 && parts < 3; ++moves) {
        const auto spot = FreeSpot(player, world(), {lastPark});
        ASSERT_TRUE(spot);
        const Json::Value moved = Place(player, *spot, car.garageId);
        ASSERT_EQ(moved["mc"].asInt(), 0);
        lastPark = spot->park;
        // Without this member in the answer there is nothing to pick up, and trying it gives 701.
        if (!moved.isMember("almanac_fix")) {
            EXPECT_EQ(
                player
                    .Call("idx=" + std::to_string(spot->place) + "&method=almanac.save_parts")["mc"]
                    .asInt(),
                701);
            ++without;
            continue;
        }
        ++parts;
        // Asking at the wrong place is refused and must not use up the part, since picking it at
        // the right place succeeds straight after.
        const std::string other = std::to_string(spot->place == 1 ? 2 : 1);
        EXPECT_EQ(player.Call("idx=" + other + "&method=almanac.save_parts")["mc"].asInt(), 701);
        const Json::Value picked =
            player.Call("idx=" + std::to_string(spot->place) + "&method=almanac.save_parts");
        EXPECT_EQ(picked["mc"].asInt(), 0);
        // Each part adds one to the player's total, which therefore matches the number found in
        // this test.
        EXPECT_EQ(picked["almanac"]["parts"].asInt(), parts);
        // A part can be picked only once; the second try is answered as if there had been none.
        EXPECT_EQ(
            player.Call("idx=" + std::to_string(spot->place) + "&method=almanac.save_parts")["mc"]
                .asInt(),
            701);
    }
    EXPECT_EQ(parts, 3);
    EXPECT_GT(without, 0);  // parts turn up on some moves, not on every one
}

}  // namespace
}  // namespace kelvarin::sandbox::test
