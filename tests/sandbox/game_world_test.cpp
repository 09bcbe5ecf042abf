// The simulated world over time: the same seed gives the same world however often it is
// looked at, the simulated players come and go, and a week leaves nothing growing behind.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "game/game_json.h"
#include "game/game_server.h"
#include "game/game_sessions.h"
#include "game_test_fixture.h"

namespace kelvarin::sandbox::test {
namespace {

// A world without a server around it, sharing its clock with the test: moving the clock is how a
// test lets time pass.
struct World {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(kStart);
    std::unique_ptr<GameWorld> world;

    World(uint64_t seed, int players) {
        WorldSettings settings;
        settings.seed = seed;
        settings.players = players;
        world = std::make_unique<GameWorld>(settings, clock);
    }

    // What a demo account sees of the world, as the game writes it.
    std::string View(const std::string& uid) {
        // Joining the answers as text lets one string comparison cover each field of the player's
        // scene, cars, report and friends' parks.
        std::string view = WriteGameJson(world->OwnScene(uid), GameAnswerTextForm);
        view += WriteGameJson(world->ShowCars(uid, uid), GameAnswerTextForm);
        view += WriteGameJson(world->FindReport(uid), GameAnswerTextForm);
        for (const std::string& other : world->OwnScene(uid)["data"]["friend"].getMemberNames()) {
            view += WriteGameJson(world->FriendScene(uid, other), GameAnswerTextForm);
        }
        return view;
    }
};

// The share of standard places free in the parks of the demo account's two-way friends,
// looked at every three hours over two days.
double FreeShare(const WorldRules& rules) {
    // The seed and starting time are the same for each set of rules, so differences between the
    // shares come from the rules.
    auto clock = std::make_shared<ManualClock>(kStart);
    WorldSettings settings;
    settings.seed = 7;
    settings.rules = rules;
    GameWorld world(settings, clock);
    const std::string uid = world.UidOfAccount("10001");
    int free = 0;
    int places = 0;
    // Advancing in the loop header puts the first look at the start and the sixteenth 45 hours
    // later.
    for (int step = 0; step < 16; ++step, clock->Advance(3 * 3600)) {
        for (const std::string& f : world.OwnScene(uid)["data"]["friend"].getMemberNames()) {
            // One-way friends are left out, as the player may not park there and their places
            // would distort the share.
            if (!world.Lists(f, uid)) {
                continue;
            }
            const Json::Value carport = world.FriendScene(uid, f)["data"]["park"]["carport"];
            for (int place : {1, 2, 3}) {
                free += carport[std::to_string(place)]["car_id"].asString() == "0" ? 1 : 0;
                ++places;
            }
        }
    }
    return static_cast<double>(free) / places;
}
// Checks distances rather than exact shares, so small changes to the world don't break it. With
// 0.10 free in the crowded world and 0.30 in the usual one, the easy world must pass 0.60, the
// stricter of its two limits.
TEST(GameWorldShapes, EasyWorldsHaveRoomAndCrowdedOnesHardlyAny) {
    const double easy = FreeShare(EasyWorldRules());
    const double usual = FreeShare(WorldRules{});
    const double crowded = FreeShare(CrowdedWorldRules());
    EXPECT_GT(easy, 0.6);
    EXPECT_GT(easy, usual + 0.15);
    EXPECT_GT(usual, crowded + 0.15);
    EXPECT_LT(crowded, 0.15);
}

TEST(GameWorldCourse, SameSeedGivesTheSameWorldHoweverOftenItIsLookedAt) {
    // Two worlds share a seed and the third differs; the third shows that View really tells worlds
    // apart, without which the equal views would prove little.
    World often(11, 200);
    World seldom(11, 200);
    World other(12, 200);
    const std::string uid = often.world->UidOfAccount("10001");
    ASSERT_EQ(uid, seldom.world->UidOfAccount("10001"));
    EXPECT_EQ(often.View(uid), seldom.View(uid));
    EXPECT_NE(often.View(uid), other.View(uid));

    // One world is brought up to date every ten minutes, the other once after three days;
    // both have taken the same moves of the player in between.
    const int64_t end = kStart + 3 * 86400;
    // Picks its target from the world it is given, so both worlds get the same move as long as
    // they agree. The answer goes unused by the callers: accepted or refused, the move must leave
    // both worlds alike.
    auto move = [&uid](World& world) {
        const Json::Value garage = world.world->ShowCars(uid, uid)["data"]["garage"];
        const std::string target = world.world->OwnScene(uid)["data"]["friend"].getMemberNames()[3];
        return WriteGameJson(world.world->PlaceCar(uid, target, 3, 2, 0), GameAnswerTextForm);
    };
    // The step of 600 seconds divides both the day and the three days, so the loop lands exactly
    // on the moment of the move (step 144) and on the end (step 432). A step that missed the first
    // would skip the move in this world.
    for (int64_t t = kStart; t <= end; t += 600) {
        often.clock->Set(t);
        // Called just to bring the world up to this time; the scene itself is dropped.
        often.world->FriendScene(uid, uid);
        if (t == kStart + 86400) {
            move(often);
        }
    }
    // The clock must reach the first day's end before the move, so that it happens at the same
    // game time as in the other world.
    seldom.clock->Set(kStart + 86400);
    move(seldom);
    seldom.clock->Set(end);
    EXPECT_EQ(often.View(uid), seldom.View(uid));
}

TEST(GameWorldCourse, SimulatedPlayersComeAndGoAndAWeekLeavesNothingGrowing) {
    World sim(3, 300);
    const std::string uid = sim.world->UidOfAccount("10001");
    // The number waiting at the start is the yardstick for the whole week: it must be the same at
    // each look, so events that are used up have to be replaced one for one.
    const size_t events = sim.world->PendingEvents();
    EXPECT_GT(events, 300u);  // every simulated car and owner has something ahead

    std::set<std::string> guests;  // owner and parking time of each car seen in the park
    int freedPlaces = 0;
    Json::Value previous = sim.world->OwnScene(uid)["data"]["park"]["carport"];
    // Looks every half hour, 337 times with both ends. The first look is at the starting time and
    // so finds no place freed.
    for (int64_t t = kStart; t <= kStart + 7 * 86400; t += 1800) {
        sim.clock->Set(t);
        const Json::Value carport = sim.world->OwnScene(uid)["data"]["park"]["carport"];
        for (const std::string& place : carport.getMemberNames()) {
            const Json::Value& spot = carport[place];
            if (spot["car_id"].asString() != "0") {
                // Owner and parking time together make a car seen at several looks count once,
                // while the same owner coming back later counts again.
                guests.insert(spot["user_info"]["uid"].asString() + "@" +
                              std::to_string(spot["park_time"].asInt64()));
                EXPECT_TRUE(sim.world->Lists(spot["user_info"]["uid"].asString(), uid));
            } else if (previous[place]["car_id"].asString() != "0") {
                // Counts places that held a car at the last look and are empty now; one that was
                // refilled between two looks goes unnoticed, so the figure is a lower bound.
                ++freedPlaces;
            }
        }
        previous = carport;
        EXPECT_EQ(sim.world->PendingEvents(), events);
    }
    EXPECT_GT(guests.size(), 40u);
    EXPECT_GT(freedPlaces, 20);
    EXPECT_EQ(sim.world->PlayerCount(), 300u);
}

// A fleet's accounts begin as 10001 does, each with friends of its own drawn from the simulated
// players, and know neither each other nor the default accounts; the default accounts still
// know each other. Each is followed by its own statistics.
TEST(GameWorldFleet, FleetAccountsBeginAs10001AndStayStrangers) {
    auto clock = std::make_shared<ManualClock>(kStart);
    WorldSettings settings;
    settings.players = 600;
    // The fleet is added to the accounts the settings already hold, so 10001 and 10002 stay in the
    // same world.
    for (auto& account : FleetAccounts(3)) {
        settings.accounts.push_back(std::move(account));
    }
    // The order matters for the checks at the end: index 0 follows 10001 and index 1 follows
    // 20002. They have to exist before the world, which takes them in its constructor.
    std::vector<std::shared_ptr<GameStatistics>> followed;
    for (const char* uin : {"10001", "20002"}) {
        followed.push_back(std::make_shared<GameStatistics>(uin, settings.rules, clock));
    }
    GameWorld world(settings, clock, followed);

    const std::string first = world.UidOfAccount("10001");
    const Json::Value firstScene = world.OwnScene(first);
    // Holds default and fleet accounts alike, so one lookup per friend rules out both kinds.
    std::set<std::string> humans;
    for (const DemoAccount& account : settings.accounts) {
        humans.insert(world.UidOfAccount(account.uin));
    }
    for (const char* uin : {"20001", "20002", "20003"}) {
        const std::string uid = world.UidOfAccount(uin);
        ASSERT_FALSE(uid.empty()) << uin;
        const Json::Value scene = world.OwnScene(uid);
        EXPECT_EQ(scene["user"]["gold"], firstScene["user"]["gold"]) << uin;
        EXPECT_EQ(scene["user"]["car_num"], firstScene["user"]["car_num"]) << uin;
        const std::vector<std::string> friends = scene["data"]["friend"].getMemberNames();
        EXPECT_GE(friends.size(), 100u) << uin;
        for (const std::string& f : friends) {
            EXPECT_EQ(humans.count(f), 0u) << uin << " befriends the demo account " << f;
        }
    }
    EXPECT_TRUE(world.Lists(first, world.UidOfAccount("10002")));

    // Just one of the two followed accounts enters, so a login counted for the wrong account would
    // show in the rows below.
    world.EnterGame(world.UidOfAccount("20002"));
    EXPECT_EQ(followed[1]->Snapshot()["uid"], world.UidOfAccount("20002"));
    EXPECT_EQ(followed[1]->Row()["logins"], 1);
    EXPECT_EQ(followed[0]->Row()["logins"], 0);
    EXPECT_EQ(followed[1]->Snapshot()["cars"].size(), 5u);
}

TEST(GameSessionsBound, OldestGrantsAreForgottenFirst) {
    GameSessions sessions(50);
    const GameSessions::Grant first = sessions.Issue("10001");
    GameSessions::Grant last;
    // With the first grant these make 51, one more than the limit of 50. The limit spans accounts:
    // grants to 10002 push out the one to 10001.
    for (int i = 0; i < 50; ++i) {
        last = sessions.Issue("10002");
    }
    EXPECT_FALSE(sessions.Redeem(first.openid, first.openkey, first.pfkey));
    EXPECT_EQ(sessions.Redeem(last.openid, last.openkey, last.pfkey), "10002");
    // Twenty tokens go in; the check asks that the oldest is gone and the newest kept, without
    // fixing how many are remembered.
    for (int64_t token = 0; token < 20; ++token) {
        sessions.AddToken("10001", token);
    }
    EXPECT_FALSE(sessions.HasToken("10001", 0));
    EXPECT_TRUE(sessions.HasToken("10001", 19));
}

TEST_F(GameSandboxTest, ManyClientsAtOnceWhileTheClockRuns) {
    GamePlayer first = Open("10001");
    GamePlayer second = Open("10002");
    std::atomic<int> failures{0};
    std::atomic<bool> done{false};
    // Runs the clock about a game minute per millisecond, so the world changes while both players'
    // requests are being answered.
    std::thread ticker([&] {
        while (!done.load()) {
            clock_->Advance(60);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // Each thread gets a player of its own, because a player's call counter is a plain int that
    // two threads must not raise together. The failure count is shared and therefore atomic.
    auto play = [&](GamePlayer& player) {
        for (int i = 0; i < 25; ++i) {
            const Json::Value scene = OwnScene(player);
            const Json::Value cars = Cars(player);
            const Json::Value guide = player.Call("method=daily_guide.show");
            const std::vector<std::string> friends = scene["data"]["friend"].getMemberNames();
            // Leaves the round early, since the remainder below would divide by zero.
            if (friends.empty()) {
                ++failures;
                continue;
            }
            // Friend, place and car change with each round: i = 4 takes the fifth friend (if there
            // are that many), place 2 and car 2. The place may well be taken, so a refusal is fine
            // and the answer need only carry an mc.
            const Json::Value placed = Place(
                player, {friends[static_cast<size_t>(i) % friends.size()], 1 + i % 3}, 1 + i % 3);
            if (scene["mc"].asInt() != 0 || cars["mc"].asInt() != 0 || guide["mc"].asInt() != 0 ||
                !placed.isMember("mc")) {
                ++failures;
            }
        }
    };
    std::thread a([&] { play(first); });
    std::thread b([&] { play(second); });
    a.join();
    b.join();
    // Set after both players are done, so the clock moves throughout their play, and before
    // joining the ticker, which would otherwise loop forever.
    done = true;
    ticker.join();
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace kelvarin::sandbox::test
