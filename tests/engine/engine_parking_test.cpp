// Auto-parking against a small scripted world on a virtual clock: move delays, the choice of a
// park, the choice of a place, cards, refusals and the retry of a car that found no place.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine_test_access.h"
#include "small_world.h"

namespace kelvarin::test {
namespace {

// Each TEST_F gets a new fixture object, so w_ starts fresh in every test. Tests that run several
// scenarios build a local SmallWorld for each one, because full marks, the search position, the
// logs and the queue would otherwise carry over from one scenario to the next.
class EngineParkingTest : public ::testing::Test {
protected:
    // Runs the change on the locked settings. The lock handle is a local, so it is gone when Set
    // returns and is not held while the test goes on to call the engine.
    void Set(const std::function<void(AccountSettings&)>& change) {
        auto settings = w_.account.Lock();
        change(*settings);
    }

    // The due times (seconds from now) of the queued moves of a car.
    std::vector<std::int64_t> MovesOf(const Car* car) const {
        std::vector<std::int64_t> due;
        // Matches on the Car pointer as well as the kind, so moves of other cars and other kinds
        // of action are left out. Due times are stored as absolute seconds; taking off the current
        // clock makes them comparable with plain waits. An empty result means that no move is
        // queued.
        for (const auto& record : Inspect(w_.engine).scheduledActions()) {
            if (record->kind == ActionKind::MoveCar && record->car == car) {
                due.push_back(record->due - w_.Now());
            }
        }
        return due;
    }

    // The whole line must match, not a part of it.
    bool Logged(const std::string& line) const {
        const auto logs = w_.view.Logs();
        return std::find(logs.begin(), logs.end(), line) != logs.end();
    }

    SmallWorld w_;
};

// With a parking time of 120 minutes (7200 s) a move is due when that time has passed since the
// car was parked. The table covers a car still waiting, one long overdue, one about to be due, one
// never parked, and a repeat that counts from now.
TEST_F(EngineParkingTest, AMoveIsQueuedWhenTheCarsParkingTimeIsUp) {
    Set([](AccountSettings& s) { s.autoParkingTime = 120; });
    struct Case {
        // -1 becomes a park time of 0 in the AddCar call below, which is how a car that was never
        // parked is represented.
        std::int64_t parkedAgo;  // seconds; -1: never parked
        bool again;
        std::int64_t due;
        const char* logged;  // nullptr: nothing
    };
    // Parked 119 minutes ago: 7200 - 7140 = 60 s left. Parked 200 minutes ago: overdue, so the
    // move comes 5 s from now and nothing is logged. Parked 7194 s ago: 6 s left, which the log
    // shows as 00 minutes because it rounds down. With again set, the full 7200 s are used.
    const Case cases[] = {
        {119 * 60, false, 60, "定时任务: 【00小时01分】后换停【奥拓】."},
        {200 * 60, false, 5, nullptr},
        {120 * 60 - 6, false, 6, "定时任务: 【00小时00分】后换停【奥拓】."},
        {-1, false, 0, nullptr},
        {0, true, 7200, "【02小时00分】后再次换停【奥拓】."},
    };
    for (const Case& c : cases) {
        w_.view.Clear();
        // Cars of earlier rows stay in the world, so the queue is emptied to leave only this row's
        // record for the back() check below.
        Access(w_.engine).scheduledActions().clear();
        Car* car = w_.AddCar(c.parkedAgo < 0 ? 0 : w_.Now() - c.parkedAgo);
        EXPECT_TRUE(Access(w_.engine).ScheduleMove(car, c.again));
        EXPECT_EQ(MovesOf(car), std::vector<std::int64_t>{c.due}) << c.parkedAgo;
        EXPECT_TRUE(car->moveScheduled);
        EXPECT_EQ(w_.view.Logs(),
                  c.logged ? std::vector<std::string>{c.logged} : std::vector<std::string>{})
            << c.parkedAgo;
        // The queued record carries the user's own uid as its text.
        EXPECT_EQ(Inspect(w_.engine).scheduledActions().back()->text, ScriptedGame::kUid);
    }

    // With auto-parking off the call returns false and leaves both the queue and the car's
    // moveScheduled flag untouched.
    Set([](AccountSettings& s) { s.autoParking = false; });
    Car* idle = w_.AddCar(0);
    EXPECT_FALSE(Access(w_.engine).ScheduleMove(idle, false));
    EXPECT_TRUE(MovesOf(idle).empty());
    EXPECT_FALSE(idle->moveScheduled);
}

// The white list admits only the listed friends and the black list admits the rest; the ignore
// list takes friends out in either mode. Since no park has room, the scene requests show exactly
// which friends passed the filter, and in what order.
TEST_F(EngineParkingTest, TheListsDecideWhichFriendsParksAreLookedAt) {
    // Every park is full, so the search looks at every friend it may use, once per pass.
    struct Case {
        const char* name;
        bool white;
        const char* list;
        const char* ignore;
        std::vector<std::string> looked;
    };
    // The last row guards against substring matching: 11 is part of 111 and 222 is part of 2222,
    // yet neither may let a friend through. The ignore lists begin with a comma because entries
    // are appended as a comma followed by the uid.
    const Case cases[] = {
        {"no lists", false, "", "", {"111", "222", "333", "444"}},
        {"white list", true, "111,222", "", {"111", "222"}},
        {"black list", false, "111,222", "", {"333", "444"}},
        {"ignored in white mode", true, "111,333", ",333", {"111"}},
        {"ignored in black mode", false, "", ",333", {"111", "222", "444"}},
        {"listed uids match whole", true, "11,2222", "", {}},
    };
    for (const Case& c : cases) {
        SmallWorld w;
        for (const char* uid : {"111", "222", "333", "444"}) {
            // Three cars fill the standard places 1 to 3. The love place 0 stays free, but it does
            // not count as room under the settings used here.
            w.AddFriend(uid, 3);
        }
        {
            auto s = w.account.Lock();
            s->parkingListWhite = c.white;
            s->parkingList = c.list;
            s->reportListIgnore = c.ignore;
        }
        EXPECT_FALSE(Access(w.engine).FindParkingFriend("")) << c.name;
        // Comparing the full list also proves that no park was requested twice, even though the
        // search may make a second pass.
        EXPECT_EQ(w.SceneUids(), c.looked) << c.name;
        // Full parks are marked and not fetched again.
        for (const auto& entry : Inspect(w.engine).friendList()) {
            const bool looked =
                std::find(c.looked.begin(), c.looked.end(), entry->uid) != c.looked.end();
            // Friends left out by the lists must stay unmarked: a full mark records what a look
            // found, not that the friend was passed over.
            EXPECT_EQ(entry->parkFull, looked) << c.name << " " << entry->uid;
        }
    }

    // White mode with an empty list admits nobody, so the search gives up with a message before it
    // requests a single scene, although 111 has room.
    SmallWorld w;
    w.AddFriend("111");
    { w.account.Lock()->parkingListWhite = true; }
    EXPECT_FALSE(Access(w.engine).FindParkingFriend(""));
    EXPECT_EQ(w.view.Logs(), std::vector<std::string>{"停车白名单为空，请确认！"});
    EXPECT_TRUE(w.SceneUids().empty());
}

// A park has four places, 0 to 3. The first three rows each have three places taken and still
// differ in outcome, so a plain count of cars cannot decide fullness; it depends on which place is
// free and whether the user may take it.
TEST_F(EngineParkingTest, AParkIsFullWhenThePlacesTheUserMayTakeAreTaken) {
    struct Case {
        const char* name;
        std::vector<size_t> taken;  // 0 is the love place
        bool loveAllowed;
        bool chosen;
    };
    const Case cases[] = {
        {"a standard place free beside a taken love place", {0, 1, 2}, false, true},
        {"only the love place free", {1, 2, 3}, false, false},
        {"only the love place free, love places allowed", {1, 2, 3}, true, true},
        {"every place taken", {0, 1, 2, 3}, true, false},
    };
    for (const Case& c : cases) {
        SmallWorld w;
        w.AddFriend("111");
        {
            std::lock_guard lock(w.mutex);
            for (size_t place : c.taken) {
                // A non-empty owner is what makes a place taken; place 2, for example, gets owner
                // 92.
                w.parks["111"][place].ownerUid = "9" + std::to_string(place);
            }
        }
        { w.account.Lock()->allowFreeGarage = c.loveAllowed; }
        EXPECT_EQ(Access(w.engine).FindParkingFriend("").has_value(), c.chosen) << c.name;
        // The full mark follows the same rule as the choice, so a park with its love place free is
        // marked full for a user who may not park there.
        EXPECT_EQ(Inspect(w.engine).friendList()[0]->parkFull, !c.chosen) << c.name;
    }
}

// The friend list carries a full mark per friend from the user's own scene. A move relies on those
// marks while they are fresh and fetches the list again once they are kFreshFriendsSeconds old.
TEST_F(EngineParkingTest, AMoveRefreshesTheFriendListWhenItsFullMarksAreOld) {
    // The game's own scene lists two friends, 111 full or not as the game says now.
    const auto ownScene = [&](bool firstFull) {
        Json::Value answer;
        answer["mc"] = 0;
        answer["server_time"] = Json::Int64{w_.clock.NowSeconds()};
        answer["data"]["friend"]["111"]["park_status"] = firstFull ? 1 : 0;
        answer["data"]["friend"]["222"]["park_status"] = 0;
        std::lock_guard lock(w_.mutex);
        w_.answers["user.scene"] = answer;
        w_.calls.clear();
    };
    ownScene(false);
    Access(w_.engine).RefreshUser();
    ASSERT_EQ(Inspect(w_.engine).friendList().size(), 2u);
    {
        std::lock_guard lock(w_.mutex);
        // The game now has 111 full while the engine's list still says it has room, so only a look
        // at the park can reveal it.
        SmallWorld::Fill(w_.parks["111"], 3, w_.Now());  // filled since the refresh
    }
    // Stands in for the repeating hourly refresh, due in 100 s, so that the end of the test can
    // see whether the move's own refresh pushes it back.
    auto hourly = std::make_unique<ScheduledAction>();
    hourly->kind = ActionKind::OwnRefresh;
    hourly->repeat = 1;
    hourly->due = w_.Now() + 100;
    Access(w_.engine).QueueAction(std::move(hourly));

    // Fresh marks are trusted: the search looks at 111 and finds it full on the way.
    Access(w_.engine).MoveCar(w_.AddCar(0));
    // The empty uid comes from the explicit RefreshUser above, not from the move; the move itself
    // looked at 111 and 222.
    EXPECT_EQ(w_.SceneUids(), (std::vector<std::string>{"", "111", "222"}));
    EXPECT_EQ(Inspect(w_.engine).myCars().back()->nowPark, "222");

    // Old marks: one refresh, whose full mark spares the look at 111, and it stands for the
    // hourly one.
    w_.clock.Advance(std::chrono::seconds{GameEngine::kFreshFriendsSeconds});
    ownScene(true);
    Access(w_.engine).MoveCar(w_.AddCar(0));
    // Here the empty uid is the refresh made by the move. 111 is missing because the new list
    // already marks it full, which saves one request.
    EXPECT_EQ(w_.SceneUids(), (std::vector<std::string>{"", "222"}));
    EXPECT_EQ(Inspect(w_.engine).myCars().back()->nowPark, "222");
    const auto refresh = std::find_if(
        Inspect(w_.engine).scheduledActions().begin(), Inspect(w_.engine).scheduledActions().end(),
        [](const auto& record) { return record->kind == ActionKind::OwnRefresh; });
    ASSERT_NE(refresh, Inspect(w_.engine).scheduledActions().end());
    // The existing record was moved to an hour after this refresh. Left alone, it would still be
    // due at its first time, 100 s after it was queued.
    EXPECT_EQ((*refresh)->due - w_.Now(), 3600);
}

// The search keeps a position in the friend list between moves, so later moves do not all begin
// with the first friend. Each row sets the position by hand and checks the chosen park, the
// position left behind and whether the search went back to the start.
TEST_F(EngineParkingTest, TheSearchGoesOnWhereItStoppedAndWraps) {
    w_.AddFriend("111", 2);
    w_.AddFriend("222", 2);
    w_.AddFriend("333", 1);  // few cars: the next search starts one place earlier
    w_.AddFriend("444", 2);
    w_.AddFriend("555", 2);

    struct Step {
        std::int32_t startAt;
        std::string lastPark;
        // Read from shownPark, since the chosen park is also the one the engine then holds as
        // shown.
        std::string chosen;
        std::int32_t indexAfter;
        bool wrapped;
    };
    // In the row starting at 3 the car's last park, 444, sits at that very position, so the search
    // goes on to 555 at index 4. A start at 4, the last index, or at -1 begins again at 111 and
    // sets wrapped.
    const Step steps[] = {
        {0, "", "111", 0, false},    {1, "", "222", 1, false},
        {2, "", "333", 1, false},     // chosen at 2, started one earlier next time
        {3, "444", "555", 4, false},  // the car's last park is never chosen
        {4, "", "111", 0, true},      // at the last position: back to the first
        {-1, "", "111", 0, true},
    };
    for (const Step& s : steps) {
        Access(w_.engine).parkSearch().position = s.startAt;
        // A row that wraps leaves the flag set, so it is cleared before each search to show what
        // this search alone does.
        Access(w_.engine).parkSearch().wrapped = false;
        ASSERT_TRUE(Access(w_.engine).FindParkingFriend(s.lastPark)) << s.startAt;
        EXPECT_EQ(Inspect(w_.engine).shownPark().uid, s.chosen) << s.startAt;
        EXPECT_EQ(Inspect(w_.engine).parkSearch().position, s.indexAfter) << s.startAt;
        EXPECT_EQ(Inspect(w_.engine).parkSearch().wrapped, s.wrapped) << s.startAt;
    }

    // Nothing free from the start position on: the second pass starts at the first friend.
    for (const char* uid : {"333", "444", "555"}) {
        SmallWorld::Fill(w_.parks[uid], 3, w_.Now());
    }
    // From index 2 on there are only full parks, while 111 and 222 still have a free standard
    // place. The search must come round to index 0 rather than report that nothing was found.
    Access(w_.engine).parkSearch().position = 2;
    ASSERT_TRUE(Access(w_.engine).FindParkingFriend(""));
    EXPECT_EQ(Inspect(w_.engine).shownPark().uid, "111");
}

// The search steps back one position, to come by the chosen park again soon, only when that
// park held few cars: none when love places count, at most one when they do not.
TEST_F(EngineParkingTest, TheNextSearchStepsBackOnlyAfterAParkWithFewCars) {
    struct Case {
        const char* name;
        std::vector<size_t> taken;  // places taken before the search; 0 is the love place
        bool loveAllowed;
        bool redFirst;
        bool stepsBack;
    };
    // Both kinds of place count as cars: with love places off, one car in place 0 still steps
    // back, but cars in 0 and 1 do not. With love places allowed, or red-first for a red member, a
    // single car is enough to keep the position.
    const Case cases[] = {
        {"an empty park", {}, false, false, true},
        {"one car", {1}, false, false, true},
        {"one car, in the love place", {0}, false, false, true},
        {"two cars, one in the love place", {0, 1}, false, false, false},
        {"two cars", {1, 2}, false, false, false},
        {"an empty park, love places allowed", {}, true, false, true},
        {"one car, love places allowed", {1}, true, false, false},
        {"two cars, love places allowed", {1, 2}, true, false, false},
        {"an empty park, red first", {}, false, true, true},
        {"one car, red first", {1}, false, true, false},
    };
    for (const Case& c : cases) {
        SmallWorld w;
        w.AddFriend("111", 3);
        w.AddFriend("222", 0);
        w.AddFriend("333", 0);
        {
            std::lock_guard lock(w.mutex);
            for (size_t place : c.taken) {
                w.parks["222"][place].ownerUid = "9" + std::to_string(place);
            }
        }
        {
            auto s = w.account.Lock();
            s->allowFreeGarage = c.loveAllowed;
            s->redSlotFirst = c.redFirst;
        }
        // Red-first has no effect for a member who is not red, so the flag is set along with the
        // option.
        Access(w.engine).userInfo().redVip = c.redFirst ? 1 : 0;
        // Index 1 is the middle of three friends: there is room to step back to 0, and it is not
        // the last position, from which the search would wrap.
        Access(w.engine).parkSearch().position = 1;
        ASSERT_TRUE(Access(w.engine).FindParkingFriend("")) << c.name;
        EXPECT_EQ(Inspect(w.engine).shownPark().uid, "222") << c.name;
        EXPECT_EQ(Inspect(w.engine).parkSearch().position, c.stepsBack ? 0 : 1) << c.name;
    }
}

// Follows one move from the request sent to the game through to the state it leaves: the car, the
// user's totals, the shown park, the list row and the next queued move.
TEST_F(EngineParkingTest, AMoveParksInTheFirstUsablePlaceAndLogsItsGains) {
    struct Case {
        const char* name;
        bool allowLove;
        std::vector<size_t> taken;
        std::string place;
        const char* line;
    };
    // With love places allowed, place 0 is tried before the standard ones. Without them and with
    // place 1 taken, the move must go to place 2. The log names the love place only in the first
    // case.
    const Case cases[] = {
        {"love place allowed",
         true,
         {},
         "0",
         "【奥拓】换停到【好友111】家的爱心车位，换停收获30金，经验增加2"},
        {"standard only", false, {1}, "2", "【奥拓】换停到【好友111】家，换停收获30金，经验增加2"},
    };
    for (const Case& c : cases) {
        SmallWorld w;
        w.AddFriend("111");
        for (size_t place : c.taken) {
            w.parks["111"][place].ownerUid = "95";
        }
        { w.account.Lock()->allowFreeGarage = c.allowLove; }
        Car* car = w.AddCar(w.Now() - 7200);
        // 888 is no friend here, so it excludes no park; it only gives the later check on lastPark
        // an old value to be replaced.
        car->lastPark = "888";
        w.clock.Advance(std::chrono::seconds{1});
        Access(w.engine).MoveCar(car);

        const auto placed = w.Calls("park.placing");
        ASSERT_EQ(placed.size(), 1u) << c.name;
        EXPECT_EQ(placed[0].at("place"), c.place) << c.name;
        EXPECT_EQ(placed[0].at("uid"), "111") << c.name;
        EXPECT_EQ(placed[0].at("garage_id"), "1") << c.name;
        const auto logs = w.view.Logs();
        EXPECT_NE(std::find(logs.begin(), logs.end(), c.line), logs.end()) << c.name;
        EXPECT_EQ(car->nowPark, "111");
        EXPECT_EQ(car->lastPark, "111");  // the game's last park is now this one
        // Places count from 0 in the request but nowPort counts from 1, so place 2 is stored as
        // port 3.
        EXPECT_EQ(car->nowPort, std::stoi(c.place) + 1);
        EXPECT_EQ(car->parkTime, w.Now());
        EXPECT_EQ(car->earned, 0);
        // The totals agree with the gains in the log line: 30 gold on top of 1000 and 2 experience
        // on top of 100.
        EXPECT_EQ(Inspect(w.engine).userInfo().gold, 1030);
        EXPECT_EQ(Inspect(w.engine).userInfo().exp, 102);
        // The engine's own copy of the park must show the user's car too, because a later move may
        // pick its place from that copy without a new look.
        EXPECT_EQ(Inspect(w.engine).shownPark().places[std::stoul(c.place)].carOwnerUid,
                  ScriptedGame::kUid);
        EXPECT_EQ(w.view.Count("carrow"), 1u);
        // The next move is queued a full parking time later.
        ASSERT_EQ(Inspect(w.engine).scheduledActions().size(), 1u);
        // No parking time was set in this test, so the default of 720 minutes applies: 43200 s
        // from now.
        EXPECT_EQ(Inspect(w.engine).scheduledActions()[0]->due, w.Now() + 720 * 60);
    }
}

TEST_F(EngineParkingTest, TheDoubleCardGoesToCarsThatEarnEnough) {
    struct Case {
        bool use;
        std::int32_t rate;
        std::string props;
        std::int32_t cardsLeft;
    };
    // The limit of 10 is inclusive: a rate of 9 keeps both cards and a rate of 10 spends one. With
    // the option off, the same rate of 10 spends none, and props stays empty whenever no card is
    // used.
    const Case cases[] = {{true, 9, "", 2}, {true, 10, "24", 1}, {false, 10, "", 2}};
    for (const Case& c : cases) {
        SmallWorld w;
        w.AddFriend("111");
        {
            auto s = w.account.Lock();
            s->useDoubleCard = c.use;
            s->useDoubleCardLimit = 10;
        }
        Access(w.engine).userInfo().doubleCards = 2;
        Car* car = w.AddCar(0, c.rate);
        Access(w.engine).MoveCar(car);
        const auto placed = w.Calls("park.placing");
        ASSERT_EQ(placed.size(), 1u);
        EXPECT_EQ(placed[0].at("props"), c.props) << c.rate;
        EXPECT_EQ(Inspect(w.engine).userInfo().doubleCards, c.cardsLeft) << c.rate;
        const auto logs = w.view.Logs();
        EXPECT_EQ(std::count(logs.begin(), logs.end(), "使用了一张双倍卡，还剩1张."),
                  c.cardsLeft == 1 ? 1 : 0);
    }
}

// Two refusals with different results. Code 302 concerns one place, so the move tries the next
// place of the same park. Code 301 concerns the whole park, so the move leaves it, adds its owner
// to the ignore list and searches again.
TEST_F(EngineParkingTest, RefusedPlacesAreSkippedAndAStrangersParkIsIgnoredFromThenOn) {
    // The text for a code comes from this table, so it has to be filled for the error line checked
    // below.
    Access(w_.engine).messageByCode()[302] = "车位已被占用";
    w_.AddFriend("111");
    w_.AddFriend("222");
    // The key is park:place, and the star stands for any park, so place 1 is refused everywhere.
    w_.placingCode["*:1"] = 302;
    Car* car = w_.AddCar(0);
    Access(w_.engine).MoveCar(car);
    std::vector<std::string> places;
    for (const auto& form : w_.Calls("park.placing")) {
        places.push_back(form.at("uid") + ":" + form.at("place"));
    }
    EXPECT_EQ(places, (std::vector<std::string>{"111:1", "111:2"}));
    const auto logs = w_.view.Logs();
    const auto refused = std::find(logs.begin(), logs.end(), "错误： 车位已被占用  code：302");
    ASSERT_NE(refused, logs.end());
    EXPECT_EQ(*(refused + 1), "停车失败 code:302");

    // The park's owner no longer counts the user as a friend: ignored, saved, searched again.
    SmallWorld w;
    w.AddFriend("111");
    w.AddFriend("222");
    { w.account.Lock()->reportListIgnore = ",5"; }
    w.placingCode["111:1"] = 301;
    Car* other = w.AddCar(0);
    Access(w.engine).MoveCar(other);
    std::vector<std::string> tried;
    for (const auto& form : w.Calls("park.placing")) {
        tried.push_back(form.at("uid") + ":" + form.at("place"));
    }
    // 111:2 is not tried: after a 301 the other places of that park are passed over.
    EXPECT_EQ(tried, (std::vector<std::string>{"111:1", "222:1"}));
    // The uid is appended after a comma, so the entry that was there before is kept.
    EXPECT_EQ(w.account.Snapshot().reportListIgnore, ",5,111");
    // The longer ignore list must also reach the settings file, or the park would be tried again
    // after a restart.
    EXPECT_TRUE(std::filesystem::exists(w.home.root() / "0.dat"));
    const auto otherLogs = w.view.Logs();
    EXPECT_NE(std::find(otherLogs.begin(), otherLogs.end(),
                        "停车失败! 当前车位非好友, 忽略并重新查找车位..."),
              otherLogs.end());
    EXPECT_EQ(other->nowPark, "222");
}

// The wait doubles from 600 s with each failed search and stops at 7200 s: 4800 doubled would be
// 9600, so the fifth wait is capped. The count belongs to a run of failures and starts over after
// a success.
TEST_F(EngineParkingTest, ACarThatFindsNoPlaceTriesAgainWithAGrowingWait) {
    w_.AddFriend("111", 3);
    Car* car = w_.AddCar(0);
    const std::int64_t expected[] = {600, 1200, 2400, 4800, 7200, 7200};
    for (const std::int64_t wait : expected) {
        w_.view.Clear();
        Access(w_.engine).scheduledActions().clear();
        // The previous round marked the park full. Clearing the mark makes each round a real
        // search, and the park in the game is still full.
        Access(w_.engine).friendList()[0]->parkFull = false;
        Access(w_.engine).MoveCar(car);
        EXPECT_EQ(MovesOf(car), std::vector<std::int64_t>{wait});
        // 4800 s, for example, gives 1 hour and 1200 / 60 = 20 minutes in the log line.
        const std::int64_t hours = wait / 3600;
        const std::int64_t minutes = (wait % 3600) / 60;
        char line[128];
        std::snprintf(line, sizeof line, "【%02d小时%02d分】后再次换停【奥拓】.",
                      static_cast<int>(hours), static_cast<int>(minutes));
        EXPECT_EQ(w_.view.Logs(), (std::vector<std::string>{
                                      "未找到可用车位，请确认名单过滤设置和选项是否正确！", line}));
    }

    // Once a move succeeds the wait starts small again.
    w_.parks["111"] = {};
    Access(w_.engine).friendList()[0]->parkFull = false;
    Access(w_.engine).scheduledActions().clear();
    Access(w_.engine).MoveCar(car);
    EXPECT_EQ(car->nowPark, "111");
    w_.parks["111"] = {};
    SmallWorld::Fill(w_.parks["111"], 3, w_.Now());
    // Past the minute in which the look that found room would serve this move too.
    w_.clock.Advance(std::chrono::seconds{GameEngine::kReuseParkSeconds});
    Access(w_.engine).friendList()[0]->parkFull = false;
    // The successful move made 111 the car's last park, which is never chosen. Without clearing it
    // the move would fail for that reason and not because the park is full.
    car->lastPark.clear();
    Access(w_.engine).scheduledActions().clear();
    Access(w_.engine).MoveCar(car);
    // 600 rather than 7200 shows that the success in between reset the wait.
    EXPECT_EQ(MovesOf(car), std::vector<std::int64_t>{600});

    // Every place refused counts as no place.
    SmallWorld w;
    w.AddFriend("111");
    // All three standard places are refused, so the move makes three requests, runs out of places
    // and falls back to the first wait of 600 s.
    w.placingCode = {{"*:1", 302}, {"*:2", 302}, {"*:3", 302}};
    Car* refused = w.AddCar(0);
    Access(w.engine).MoveCar(refused);
    EXPECT_EQ(w.Calls("park.placing").size(), 3u);
    ASSERT_EQ(Inspect(w.engine).scheduledActions().size(), 1u);
    EXPECT_EQ(Inspect(w.engine).scheduledActions()[0]->due - w.Now(), 600);
}

// Five separate worlds, one for each way the love-place options steer a move. The option's message
// comes before anything else in the log, which is why the checks read the front line.
TEST_F(EngineParkingTest, LoveOnlyAndRedFirstKeepToTheirPlaces) {
    // A user who is not red, with love places only.
    {
        SmallWorld w;
        w.AddFriend("111");
        // 111 still has its standard places free, but they do not count when love places are the
        // only ones allowed. 222 has two cars and a free love place, so it is the one chosen.
        w.parks["111"][0].ownerUid = "95";  // love place taken: not chosen
        w.AddFriend("222", 2);
        {
            auto s = w.account.Lock();
            s->allowFreeGarage = true;
            s->justFreeGarage = true;
        }
        Car* car = w.AddCar(0);
        Access(w.engine).MoveCar(car);
        EXPECT_EQ(w.view.Logs().front(), "【选项】只停在爱心车位!");
        ASSERT_EQ(w.Calls("park.placing").size(), 1u);
        EXPECT_EQ(w.Calls("park.placing")[0].at("place"), "0");
        EXPECT_EQ(car->nowPark, "222");
    }
    // A refused love place starts one new search, no more.
    {
        SmallWorld w;
        w.AddFriend("111");
        w.AddFriend("222");
        {
            auto s = w.account.Lock();
            s->allowFreeGarage = true;
            s->justFreeGarage = true;
        }
        w.placingCode["*:0"] = 305;
        Car* car = w.AddCar(0);
        Access(w.engine).MoveCar(car);
        const auto logs = w.view.Logs();
        EXPECT_EQ(std::count(logs.begin(), logs.end(), "重试查找可用车位 ..."), 1);
        // One request from the first search and one from the single retry. After that the move
        // gives up and is queued again with the usual first wait, so refusals cannot loop without
        // end.
        EXPECT_EQ(w.Calls("park.placing").size(), 2u);
        ASSERT_EQ(Inspect(w.engine).scheduledActions().size(), 1u);
        EXPECT_EQ(Inspect(w.engine).scheduledActions()[0]->due - w.Now(), 600);
    }
    // A red member with red-first: love places while the search has not wrapped ...
    {
        SmallWorld w;
        Access(w.engine).userInfo().redVip = 1;
        // A park with its standard places full is still good enough here, since the love place is
        // what the move is after.
        w.AddFriend("111", 3);  // three cars, love place free
        w.AddFriend("222");
        { w.account.Lock()->redSlotFirst = true; }
        Car* car = w.AddCar(0);
        Access(w.engine).MoveCar(car);
        EXPECT_EQ(w.view.Logs().front(), "【选项】您是红钻用户, 将使用爱心车位优先!");
        ASSERT_EQ(w.Calls("park.placing").size(), 1u);
        EXPECT_EQ(w.Calls("park.placing")[0].at("place"), "0");
        EXPECT_EQ(car->nowPark, "111");
    }
    // ... then standard places only; a park with only its love place free yields no move.
    {
        SmallWorld w;
        Access(w.engine).userInfo().redVip = 1;
        w.AddFriend("111", 3);
        w.AddFriend("222", 3);
        { w.account.Lock()->redSlotFirst = true; }
        // Set by hand to stand for a search that has already been through the whole list, after
        // which red-first turns to standard places.
        Access(w.engine).parkSearch().wrapped = true;
        Car* car = w.AddCar(0);
        Access(w.engine).MoveCar(car);
        EXPECT_EQ(w.view.Logs().front(),
                  "【提示】您的好友列表里已经没有可用的爱心车位, 自动使用标准车位!");
        EXPECT_TRUE(w.Calls("park.placing").empty());
        EXPECT_TRUE(car->nowPark.empty());
        EXPECT_EQ(Inspect(w.engine).scheduledActions().size(), 1u);  // tried again later
    }
    // Red-first means nothing to a member who is not red.
    {
        SmallWorld w;
        w.AddFriend("111");
        { w.account.Lock()->redSlotFirst = true; }
        Access(w.engine).MoveCar(w.AddCar(0));
        EXPECT_EQ(w.view.Logs().front(), "【提示】您不是红钻用户, 自动忽略爱心车位优先选项!");
        // The standard order applies, so the move takes place 1 although place 0 is free.
        EXPECT_EQ(w.Calls("park.placing")[0].at("place"), "1");
    }
}

TEST_F(EngineParkingTest, OnceWrappedRedFirstPassesOverParksWhoseOnlyFreePlaceIsTheLovePlace) {
    // 111 has only its love place free, which a wrapped red-first move may not take; 222 has a
    // standard place.
    Access(w_.engine).userInfo().redVip = 1;
    w_.AddFriend("111", 3);
    w_.AddFriend("222", 2);
    Set([](AccountSettings& s) { s.redSlotFirst = true; });
    Access(w_.engine).parkSearch().wrapped = true;
    Car* car = w_.AddCar(0);
    Access(w_.engine).MoveCar(car);
    EXPECT_EQ(car->nowPark, "222");
    const auto placed = w_.Calls("park.placing");
    ASSERT_EQ(placed.size(), 1u);
    // The two cars of 222 stand in places 1 and 2, which leaves 3 as the first free standard
    // place.
    EXPECT_EQ(placed[0].at("place"), "3");
    // 111 is marked full although its love place is free, because this move may not take that
    // place.
    EXPECT_TRUE(Inspect(w_.engine).friendList()[0]->parkFull);

    // With no standard place anywhere, the retries find nothing instead of coming back to 111.
    SmallWorld w;
    Access(w.engine).userInfo().redVip = 1;
    w.AddFriend("111", 3);
    w.AddFriend("222", 3);
    { w.account.Lock()->redSlotFirst = true; }
    Access(w.engine).parkSearch().wrapped = true;
    Car* stuck = w.AddCar(0);
    // The full marks are deliberately left alone between the rounds. The first log line is the
    // notice about standard places, so the failure message is looked for at index 1.
    for (int retry = 0; retry < 3; ++retry) {
        Access(w.engine).scheduledActions().clear();
        w.view.Clear();
        Access(w.engine).MoveCar(stuck);
        EXPECT_TRUE(w.view.Logs().size() >= 2 &&
                    w.view.Logs()[1] == "未找到可用车位，请确认名单过滤设置和选项是否正确！")
            << retry;
    }
    // Two requests in all over three rounds: the marks from the first round keep the later ones
    // from fetching either park again.
    EXPECT_EQ(w.SceneUids(), (std::vector<std::string>{"111", "222"}));
    EXPECT_TRUE(stuck->nowPark.empty());
}

// With the almanac switched on in the scripted game, a successful move is followed by one request
// that picks up the part, a count in userInfo and a log line.
TEST_F(EngineParkingTest, AnAlmanacPartIsPickedUpAfterAMove) {
    w_.AddFriend("111");
    w_.almanac = true;
    Access(w_.engine).MoveCar(w_.AddCar(0));
    const auto parts = w_.Calls("almanac.save_parts");
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].at("idx"), "1");
    EXPECT_EQ(Inspect(w_.engine).userInfo().partsPicked, 1);
    EXPECT_TRUE(Logged("拾取【汽车配件】成功！"));
}

// Moving all cars at once must replace the queued move of a car it moves, not add a second one,
// and must leave the queued move of a car it does not move as it was.
TEST_F(EngineParkingTest, TheOneKeyMoveLeavesEachCarItsNewMoveOnly) {
    Set([](AccountSettings& s) { s.autoParkingTime = 120; });
    w_.AddFriend("111");
    w_.AddFriend("222");
    // Parked an hour ago, this car has a move due in 3600 s; the other, parked 10 s ago, has one
    // due in 7190 s. The one-key move places just the first of them.
    Car* waiting = w_.AddCar(w_.Now() - 3600);
    Car* fresh = w_.AddCar(w_.Now() - 10);
    ASSERT_TRUE(Access(w_.engine).ScheduleMove(waiting, false));
    ASSERT_TRUE(Access(w_.engine).ScheduleMove(fresh, false));
    Access(w_.engine).MoveAllCars();

    EXPECT_EQ(w_.Calls("park.placing").size(), 1u);
    EXPECT_EQ(MovesOf(waiting), std::vector<std::int64_t>{7200 - 1});  // a second has passed
    EXPECT_EQ(MovesOf(fresh), std::vector<std::int64_t>{7200 - 10 - 1});
    EXPECT_EQ(w_.view.Logs().back(), "一键换停完成！");

    // Time passes: the car moves once, at its new time.
    w_.clock.Advance(std::chrono::seconds{7200});
    Access(w_.engine).RunDueActions();
    // Both queued moves are due by now: one placing from the one-key move plus one for each car
    // makes three. A leftover old record for the first car would be one more thing to run.
    EXPECT_EQ(w_.Calls("park.placing").size(), 3u);

    SmallWorld empty;
    Access(empty.engine).MoveAllCars();
    EXPECT_EQ(empty.view.Logs(), std::vector<std::string>{"没有可换停车辆！"});
}

// Loading builds the cars from the garage answer and queues a move for each. A second load must
// replace those moves, and an answer of the wrong shape must change nothing.
TEST_F(EngineParkingTest, LoadingTheCarsQueuesTheirMovesAndKeepsThemOnABadAnswer) {
    Set([](AccountSettings& s) { s.autoParkingTime = 120; });
    Json::Value garage;
    garage["mc"] = 0;
    Json::Value& cars = garage["data"]["garage"];
    // The key of the garage entry becomes the garageId. Both entries share car_id 7, so the two
    // cars can be told apart only by that key.
    cars["3"]["car_id"] = "7";
    cars["3"]["park_info"]["park_time"] = Json::Int64{w_.Now() - 119 * 60};
    cars["3"]["park_info"]["now_park"] = "111";
    // Without park_info this car counts as never parked: its move is due at once and logs no line,
    // so the single log line below belongs to the first car.
    cars["5"]["car_id"] = "7";
    w_.answers["car.show"] = garage;
    Access(w_.engine).LoadMyCars();
    ASSERT_EQ(Inspect(w_.engine).myCars().size(), 2u);
    EXPECT_EQ(Inspect(w_.engine).myCars()[0]->garageId, 3);
    EXPECT_EQ(MovesOf(Inspect(w_.engine).myCars()[0].get()), std::vector<std::int64_t>{60});
    EXPECT_EQ(MovesOf(Inspect(w_.engine).myCars()[1].get()), std::vector<std::int64_t>{0});
    EXPECT_EQ(w_.view.Logs(), std::vector<std::string>{"定时任务: 【00小时01分】后换停【奥拓】."});

    w_.view.Clear();
    Access(w_.engine).LoadMyCars();
    EXPECT_EQ(w_.view.Logs().front(), "重设定时停车任务...");
    // Still two records after the second load, not four: the old moves were dropped before the new
    // ones were queued.
    EXPECT_EQ(Inspect(w_.engine).scheduledActions().size(), 2u);

    Json::Value bad;
    bad["mc"] = 0;
    // The answer reports success in mc but holds a string where the object of cars belongs.
    bad["data"]["garage"] = "broken";
    w_.answers["car.show"] = bad;
    const Car* kept = Inspect(w_.engine).myCars()[0].get();
    Access(w_.engine).LoadMyCars();
    ASSERT_EQ(Inspect(w_.engine).myCars().size(), 2u);
    // The same pointer shows that the cars were kept and not rebuilt. Queued records hold Car
    // pointers, so replacing the cars while keeping the queue would leave those pointers dangling.
    EXPECT_EQ(Inspect(w_.engine).myCars()[0].get(), kept);
    EXPECT_EQ(Inspect(w_.engine).scheduledActions().size(), 2u);
}

// Besides the full mark there is a time limit on looking again at a park that had no room. It
// holds even when the mark is cleared, unless no other park can take the car.
TEST_F(EngineParkingTest, AParkFoundFullOrRefusedIsNotLookedAtAgainForMinutes) {
    w_.AddFriend("111", 3);  // full
    w_.AddFriend("222");
    w_.AddFriend("333");
    Access(w_.engine).MoveCar(w_.AddCar(0));
    ASSERT_EQ(w_.SceneUids(), (std::vector<std::string>{"111", "222"}));

    // The full mark does not outlive a refresh of the friend list; the skip does.
    struct Step {
        std::int64_t secondsLater;
        bool lookedAt;
    };
    // The steps add up on one clock: the first comes 120 s after the look that found the park
    // full, the second a whole skip period after that.
    const Step steps[] = {{120, false}, {GameEngine::kSkipFullParkSeconds, true}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.secondsLater);
        w_.clock.Advance(std::chrono::seconds{step.secondsLater});
        // Clears the mark by hand, as a refreshed friend list would, so that only the skip can
        // keep the search away from 111.
        Access(w_.engine).friendsByUid()["111"]->parkFull = false;
        {
            std::lock_guard lock(w_.mutex);
            w_.calls.clear();
        }
        Access(w_.engine).MoveCar(w_.AddCar(0));
        const auto looked = w_.SceneUids();
        EXPECT_EQ(std::count(looked.begin(), looked.end(), "111"), step.lookedAt ? 1 : 0);
    }

    // A park whose places were all refused is left out likewise ...
    SmallWorld w;
    w.AddFriend("111");
    w.AddFriend("222");
    w.placingCode = {{"111:1", 302}, {"111:2", 302}, {"111:3", 302}};
    Access(w.engine).MoveCar(w.AddCar(0));
    // When all places of the chosen park are refused, the move ends there and does not go on to
    // 222, which is free.
    EXPECT_EQ(Inspect(w.engine).myCars().back()->nowPark, "");
    w.clock.Advance(std::chrono::seconds{120});
    Access(w.engine).MoveCar(w.AddCar(0));
    EXPECT_EQ(Inspect(w.engine).myCars().back()->nowPark, "222");
    // 111 appears once, from the first move. The second move, 120 s later, went straight to 222.
    EXPECT_EQ(w.SceneUids(), (std::vector<std::string>{"111", "222"}));

    // ... yet looked at again when no other park has room.
    SmallWorld alone;
    alone.AddFriend("111", 3);
    Access(alone.engine).MoveCar(alone.AddCar(0));
    {
        std::lock_guard lock(alone.mutex);
        alone.parks["111"] = {};
    }
    // The clock has not moved, so 111 is still within its skip period; being the only friend, it
    // is looked at all the same and its emptied places are found.
    Access(alone.engine).friendsByUid()["111"]->parkFull = false;
    Access(alone.engine).MoveCar(alone.AddCar(0));
    EXPECT_EQ(Inspect(alone.engine).myCars().back()->nowPark, "111");
}

// The look made for one move is kept for kReuseParkSeconds, so several cars moved close together
// cost one scene request. The kept copy has to include the places the user's own cars have just
// taken.
TEST_F(EngineParkingTest, AParkLookedAtForAMoveServesTheNextMoveForAMinute) {
    w_.AddFriend("111");
    Car* first = w_.AddCar(0);
    Car* second = w_.AddCar(0);
    Car* third = w_.AddCar(0);
    Access(w_.engine).MoveCar(first);
    w_.clock.Advance(std::chrono::seconds{30});
    Access(w_.engine).MoveCar(second);
    // One look for both; the second car takes the next place, not the first car's.
    EXPECT_EQ(w_.SceneUids(), std::vector<std::string>{"111"});
    // Port 2 is place 1, the first standard place, and port 3 is the one after it.
    EXPECT_EQ(first->nowPort, 2);
    EXPECT_EQ(second->nowPort, 3);

    // Past the minute the park is looked at again.
    w_.clock.Advance(std::chrono::seconds{GameEngine::kReuseParkSeconds});
    Access(w_.engine).MoveCar(third);
    EXPECT_EQ(w_.SceneUids(), (std::vector<std::string>{"111", "111"}));
    EXPECT_EQ(third->nowPort, 4);

    // A place taken meanwhile is refused and the next one tried; the next move looks afresh.
    SmallWorld w;
    w.AddFriend("111");
    Access(w.engine).MoveCar(w.AddCar(0));
    {
        std::lock_guard lock(w.mutex);
        w.parks["111"][2].ownerUid = "99";  // someone else took the next place
    }
    // The engine still holds its earlier look, in which place 2 is free, so it tries that place.
    // This entry makes the game refuse it, and the move goes on to place 3, which is port 4,
    // without a new look.
    w.placingCode["111:2"] = 302;
    Car* late = w.AddCar(0);
    Access(w.engine).MoveCar(late);
    EXPECT_EQ(late->nowPark, "111");
    EXPECT_EQ(late->nowPort, 4);
    EXPECT_EQ(w.SceneUids(), std::vector<std::string>{"111"});
    Access(w.engine).MoveCar(w.AddCar(0));
    // No time has passed since the last move, so the second look is due to the refusal: it showed
    // that the kept copy was out of date.
    EXPECT_EQ(w.SceneUids(), (std::vector<std::string>{"111", "111"}));
}

// A dropped connection leaves it unknown whether the game placed the car. The retry therefore uses
// its own short wait instead of the 600 s given to a car that found no place, and the car's park
// is not changed on a guess.
TEST_F(EngineParkingTest, AMoveWhoseAnswerWasLostTriesAgainWithinAMinute) {
    w_.AddFriend("111");
    w_.answers["park.placing"] = Json::Value();  // falls back to the game's fixed answer
    w_.game.SetApiRaw("park.placing", "");       // ... which drops the connection
    Car* car = w_.AddCar(0);
    Access(w_.engine).MoveCar(car);
    EXPECT_EQ(MovesOf(car), std::vector<std::int64_t>{GameEngine::kLostAnswerRetrySeconds});
    EXPECT_EQ(car->nowPark, "");
}

}  // namespace
}  // namespace kelvarin::test
