// Ticketing the cars in the user's own park, on demand and automatically, against scripted
// answers on a virtual clock.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine_test_access.h"
#include "small_world.h"

namespace kelvarin::test {
namespace {

// Boils each recorded friend.stick_bill form down to place/type, in calling order. The tests below
// expect type 1 where half the income is taken and 0 where all of it is, so "3/1" reads as place 3
// ticketed for half. form.at throws if a field was not sent, which fails the test instead of
// comparing an empty text.
std::vector<std::string> Places(const SmallWorld& w) {
    std::vector<std::string> places;
    for (const auto& form : w.Calls("friend.stick_bill")) {
        places.push_back(form.at("place") + "/" + form.at("type"));
    }
    return places;
}

// The limit is exclusive here: 16 minutes gets a ticket, 15 does not. Place 0 is passed over
// however long its car stood, which is why it holds the longest-standing car of the four.
TEST(EngineTicketingTest, TheOneKeyTicketTakesTheStandardPlacesThatStoodOverFifteenMinutes) {
    SmallWorld w;
    ParkCarInOwnPark(w.engine, 0, "100", 600);  // the love place: never
    ParkCarInOwnPark(w.engine, 1, "101", 16);
    ParkCarInOwnPark(w.engine, 2, "102", 15);  // not yet
    ParkCarInOwnPark(w.engine, 3, "103", 300);
    Access(w.engine).TicketAll();
    EXPECT_EQ(Places(w), (std::vector<std::string>{"1/1", "3/1"}));
    EXPECT_EQ(w.view.Logs(),
              (std::vector<std::string>{"贴了【车主101】的条，没收一半收入共40金，经验增加3",
                                        "贴了【车主103】的条，没收一半收入共40金，经验增加3",
                                        "一键贴条完成！"}));
    // A ticketed place is emptied on the engine's side too (owner, name and earnings), while the
    // car that was passed over in place 2 stays.
    EXPECT_TRUE(Inspect(w.engine).myPark().places[1].carOwnerUid.empty());
    EXPECT_TRUE(Inspect(w.engine).myPark().places[1].carOwnerName.empty());
    EXPECT_EQ(Inspect(w.engine).myPark().places[1].earned, 0);
    EXPECT_EQ(Inspect(w.engine).myPark().places[2].carOwnerUid, "102");
    // Each ticket adds the 40 gold and 3 exp shown in its log line: 1000 + 2 * 40 = 1080 gold, and
    // 100 + 2 * 3 = 106 exp.
    EXPECT_EQ(Inspect(w.engine).userInfo().gold, 1080);
    EXPECT_EQ(Inspect(w.engine).userInfo().exp, 106);
    // One redraw of the park for each of the two tickets.
    EXPECT_EQ(w.view.Count("scene"), 2u);

    // Everything ticketed: nothing left to take.
    w.view.Clear();
    // Car 102 is still parked, so the minutes are pinned below the limit for the second round.
    // With no candidate the only line is the "nothing to ticket" one; the closing "done" line must
    // not follow it.
    Access(w.engine).myPark().places[2].minutes = 10;
    Access(w.engine).TicketAll();
    EXPECT_EQ(w.view.Logs(), std::vector<std::string>{"没有可贴条车辆！"});
}

// Place 1 is protected and must cost no request at all, while places 2 and 3 are asked for and
// refused. A refusal is logged once per car, does not stop the round, and leaves both the owner
// and the gold as they were.
TEST(EngineTicketingTest, ProtectedCarsAreLeftAloneAndRefusalsChangeNothing) {
    SmallWorld w;
    // The text for the refusal code is planted here because the expected error line shows it next
    // to the code.
    Access(w.engine).messageByCode()[402] = "对方使用了免贴卡";
    { w.account.Lock()->confisHalf = false; }
    ParkCarInOwnPark(w.engine, 1, "101", 60);
    Place& guarded = Access(w.engine).myPark().places[1];
    guarded.isProtected = true;
    // 2 h 30 min ahead is 9000 seconds, which the log must show as 02 hours 30 minutes.
    guarded.protectEnd = static_cast<std::int32_t>(w.Now() + 2 * 3600 + 30 * 60);
    ParkCarInOwnPark(w.engine, 2, "102", 60);
    ParkCarInOwnPark(w.engine, 3, "103", 60);
    Json::Value refused;
    refused["mc"] = 402;
    w.game.SetHandler(nullptr);  // every stick_bill is refused from here on ...
    w.game.SetApi("friend.stick_bill", refused);
    Access(w.engine).TicketAll();
    EXPECT_EQ(w.view.Logs(),
              (std::vector<std::string>{"好友使用了免贴卡，【02小时30分钟】后过期...",
                                        "错误： 对方使用了免贴卡  code：402",
                                        "错误： 对方使用了免贴卡  code：402", "一键贴条完成！"}));
    // Counted by the game itself, which notes each method before it consults a handler, so the
    // count holds although the handler was removed above.
    EXPECT_EQ(w.game.Calls("friend.stick_bill"), 2u);  // none for the protected car
    EXPECT_EQ(Inspect(w.engine).myPark().places[2].carOwnerUid, "102");
    EXPECT_EQ(Inspect(w.engine).userInfo().gold, 1000);

    // ... and with the whole take.
    SmallWorld all;
    { all.account.Lock()->confisHalf = false; }
    ParkCarInOwnPark(all.engine, 2, "102", 60);
    Access(all.engine).TicketAll();
    EXPECT_EQ(Places(all), std::vector<std::string>{"2/0"});
    EXPECT_EQ(all.view.Logs().front(), "贴了【车主102】的条，没收全部收入共40金，经验增加3");
}

// The protected flag stays set in each case and only the end time varies, so the flag alone must
// not stop a ticket. The end is exclusive: with 60 seconds left the car is spared, with 0 left it
// is ticketed.
TEST(EngineTicketingTest, ACardThatHasRunOutProtectsNothing) {
    struct Case {
        std::int64_t endsIn;  // seconds from now
        bool ticketed;
        const char* firstLine;
    };
    const Case cases[] = {
        {2 * 3600 + 30 * 60, false, "好友使用了免贴卡，【02小时30分钟】后过期..."},
        {60, false, "好友使用了免贴卡，【00小时01分钟】后过期..."},
        {0, true, "贴了【车主101】的条，没收一半收入共40金，经验增加3"},
        {-65 * 60, true, "贴了【车主101】的条，没收一半收入共40金，经验增加3"},
    };
    for (const Case& c : cases) {
        SmallWorld w;
        ParkCarInOwnPark(w.engine, 1, "101", 120);
        Place& carded = Access(w.engine).myPark().places[1];
        carded.isProtected = true;
        carded.protectEnd = static_cast<std::int32_t>(w.Now() + c.endsIn);
        Access(w.engine).TicketAll();
        EXPECT_EQ(Places(w).size(), c.ticketed ? 1u : 0u) << c.endsIn;
        // An assertion rather than an expectation, because front() on an empty vector is
        // undefined.
        ASSERT_FALSE(w.view.Logs().empty());
        EXPECT_EQ(w.view.Logs().front(), c.firstLine) << c.endsIn;
    }
}

// Both thresholds are inclusive: 102 has earned exactly 90 gold and passes at 90 but not at 91.
// The lists only narrow the choice further. The black list drops 101, and the white list names
// 103, yet its 14 minutes still fall short of the fifteen that apply even when the setting is 0.
TEST(EngineTicketingTest, AutomaticTicketingKeepsToTheThresholdsAndLists) {
    struct Case {
        const char* name;
        std::int32_t time;
        std::int32_t earn;
        bool white;
        const char* list;
        std::vector<std::string> ticketed;
    };
    // Places 1, 2, 3 hold the cars of 101 (60 min, 180 gold), 102 (30 min, 90 gold) and
    // 103 (14 min, 42 gold).
    const Case cases[] = {
        {"time below fifteen counts as fifteen", 0, 0, false, "", {"1/1", "2/1"}},
        {"time", 45, 0, false, "", {"1/1"}},
        {"earnings", 0, 90, false, "", {"1/1", "2/1"}},
        {"earnings above", 0, 91, false, "", {"1/1"}},
        {"black list", 0, 0, false, "101", {"2/1"}},
        {"white list", 0, 0, true, "102,103", {"2/1"}},
    };
    for (const Case& c : cases) {
        SmallWorld w;
        {
            // The block ends the life of s, so the settings are no longer held when AutoTicket
            // runs.
            auto s = w.account.Lock();
            s->autoConfis = true;
            s->autoConfisTime = c.time;
            s->autoConfisEarn = c.earn;
            s->confisListWhite = c.white;
            s->confisList = c.list;
        }
        // The own refresh brings the park.
        Json::Value own = ScriptedGame::OwnScene(w.Now());
        Json::Value& carport = own["data"]["park"]["carport"];
        // The second value is minutes stood; below it is turned into a start time in seconds, so
        // 60 becomes now - 3600. The income follows from car 7 of the scripted configuration at 3
        // gold a minute: 60 * 3 = 180.
        const std::pair<const char*, std::int64_t> cars[] = {{"101", 60}, {"102", 30}, {"103", 14}};
        // Places count from 1 and the table from 0, hence place - 1. Place 0 keeps the empty entry
        // that OwnScene gives it.
        for (int place = 1; place <= 3; ++place) {
            Json::Value& entry = carport[std::to_string(place)];
            entry["car_id"] = "7";
            entry["park_time"] = Json::Int64{w.Now() - cars[place - 1].second * 60};
            entry["user_info"]["uid"] = cars[place - 1].first;
            entry["user_info"]["name"] = std::string("车主") + cars[place - 1].first;
        }
        w.answers["user.scene"] = own;
        Access(w.engine).AutoTicket();
        EXPECT_EQ(Places(w), c.ticketed) << c.name;
    }

    // Off: nothing is even looked at.
    SmallWorld off;
    // The settings are left at their defaults, under which not even the own refresh may be sent.
    Access(off.engine).AutoTicket();
    EXPECT_TRUE(off.calls.empty());
}

TEST(EngineTicketingTest, TheFirstRefreshCountsMinutesOnTheGamesClockNotTheLocalOne) {
    // The engine has just started, so no answer has set the clock yet, and the local clock is
    // off by an hour; the car in place 1 stood the given minutes by the game's clock.
    struct Case {
        std::int64_t localAhead;  // seconds
        std::int32_t stood;       // minutes
        bool ticketed;
    };
    // The first and third cases would turn out wrong on the local clock. An hour ahead, 10 minutes
    // would look like 70 and be ticketed; an hour behind, 20 minutes would look like -40 and be
    // spared. The other two would still show wrong minutes.
    const Case cases[] = {
        {3600, 10, false},
        {3600, 20, true},
        {-3600, 20, true},
        {-3600, 10, false},
    };
    for (const Case& c : cases) {
        SmallWorld w;
        // The answer's server time and the car's start both derive from this value, so their
        // difference is exactly the minutes stood.
        const std::int64_t gameNow = w.Now() - c.localAhead;
        Json::Value own = ScriptedGame::OwnScene(gameNow);
        Json::Value& entry = own["data"]["park"]["carport"]["1"];
        entry["car_id"] = "7";
        entry["park_time"] = Json::Int64{gameNow - c.stood * 60};
        entry["user_info"]["uid"] = "101";
        entry["user_info"]["name"] = "车主101";
        w.answers["user.scene"] = own;
        Access(w.engine).RefreshUser();
        EXPECT_EQ(Inspect(w.engine).myPark().places[1].minutes, c.stood)
            << c.localAhead << "/" << c.stood;
        EXPECT_EQ(Inspect(w.engine).myPark().places[1].earned, c.stood * 3)
            << c.localAhead << "/" << c.stood;
        // The park on display must carry the same minutes as the user's own park.
        EXPECT_EQ(Inspect(w.engine).shownPark().places[1].minutes, c.stood);

        Access(w.engine).TicketAll();
        EXPECT_EQ(Places(w).size(), c.ticketed ? 1u : 0u) << c.localAhead << "/" << c.stood;
    }
}

// The action may be in the queue only if the setting was on when the timers started; then it is
// first due 600 seconds later. The virtual clock must not move between StartTimers and the check,
// or the exact due time would not match.
TEST(EngineTicketingTest, AutomaticTicketingIsQueuedOnlyWhenWanted) {
    for (const bool wanted : {false, true}) {
        SmallWorld w;
        { w.account.Lock()->autoConfis = wanted; }
        w.answers["user.scene"] = ScriptedGame::OwnScene(w.Now());
        Access(w.engine).StartTimers();
        const auto found =
            std::find_if(Inspect(w.engine).scheduledActions().begin(),
                         Inspect(w.engine).scheduledActions().end(),
                         [](const auto& r) { return r->kind == ActionKind::AutoTicketing; });
        // Must stop the test on a mismatch, because found is dereferenced below and may be the end
        // iterator.
        ASSERT_EQ(found != Inspect(w.engine).scheduledActions().end(), wanted);
        if (wanted) {
            EXPECT_EQ((*found)->repeat, 1);
            EXPECT_EQ((*found)->due, w.Now() + 600);
        }
        Access(w.engine).StopTimers();
    }
}

}  // namespace
}  // namespace kelvarin::test
