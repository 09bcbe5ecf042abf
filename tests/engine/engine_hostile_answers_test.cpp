// Answers a hostile or broken game server could send: uids that do not fit the settings, server
// times that would move the clock by decades, figures at the ends of their range. The engine
// must neither lose the account's settings, nor stop acting, nor overflow.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "engine/game_engine.h"
#include "engine_test_access.h"
#include "game/server_time.h"
#include "recording_view.h"
#include "script_clock.h"
#include "scripted_game.h"
#include "small_world.h"

namespace kelvarin::test {
namespace {

constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();

bool Logged(const SmallWorld& w, const std::string& line) {
    const auto logs = w.view.Logs();
    return std::find(logs.begin(), logs.end(), line) != logs.end();
}

// A friend's car standing long enough in the park of `park` to be reported.
void StandForReport(SmallWorld& w, const std::string& park, const std::string& owner) {
    SmallWorld::Parked& spot = w.parks[park][1];
    spot.ownerUid = owner;
    spot.ownerName = "车主";
    spot.parkTime = w.Now() - 800 * 60;
}

TEST(EngineHostileAnswersTest, OnlyGameUidsGoIntoTheIgnoreListAndTheAccountFileSurvives) {
    struct Case {
        const char* name;
        std::string uid;
        bool ignored;
    };
    const Case cases[] = {
        {"600,000 digits", std::string(600000, '7'), false},
        {"a comma adds entries", "123,456", false},
        {"not digits", "12a4", false},
        {"twenty-one digits", std::string(21, '9'), false},
        {"twenty digits", std::string(20, '9'), true},
    };
    for (const Case& c : cases) {
        for (const bool reporting : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (reporting ? ", reporting" : ", parking"));
            SmallWorld w;
            {
                auto s = w.account.Lock();
                s->uin = 10001;
                s->hashs = "0123456789ABCDEF0123456789ABCDEF";
                s->autoParkingTime = 95;
                s->autoReportTime = 0;
                s->reportListIgnore = ",5";
            }
            ASSERT_TRUE(SaveAccount(w.account, w.home.root()));
            w.AddFriend(c.uid);
            if (reporting) {
                StandForReport(w, "5001", c.uid);
                Json::Value refused;
                refused["mc"] = 501;
                w.answers["friend.report"] = refused;
                Access(w.engine).reportCandidates() = {"5001"};
                Access(w.engine).ReportSweep();
                ASSERT_EQ(w.Calls("friend.report").size(), 1u);
            } else {
                w.placingCode["*:1"] = 301;
                Access(w.engine).MoveCar(w.AddCar(0));
                ASSERT_FALSE(w.Calls("park.placing").empty());
            }

            const std::string ignore = c.ignored ? ",5," + c.uid : ",5";
            EXPECT_EQ(w.account.Snapshot().reportListIgnore, ignore);
            // Whatever the engine did, the next save and start find everything in place.
            SaveAccount(w.account, w.home.root());
            AccountSettings loaded;
            loaded.uin = 10001;
            ASSERT_TRUE(LoadAccount(loaded, w.home.root()));
            EXPECT_EQ(loaded.hashs, "0123456789ABCDEF0123456789ABCDEF");
            EXPECT_EQ(loaded.autoParkingTime, 95);
            EXPECT_EQ(loaded.reportListIgnore, ignore);
        }
    }
}

// The engine on its own thread for ten hours against a game whose own scenes carry the server
// times the test picks; every call to the game is noted with its time.
class ClockRun {
public:
    // serverTime(n, good): the "server_time" of the n-th own scene (from 0), given the good
    // one; nullopt leaves the member out.
    using ServerTimes = std::function<std::optional<std::int64_t>(size_t n, std::int64_t goodTime)>;

    explicit ClockRun(ServerTimes serverTimes) : serverTimes_(std::move(serverTimes)) {
        ResetServerTime();
        game_.SetHandler(
            [this](const std::string& method, const std::map<std::string, std::string>& form) {
                calls_.emplace_back(method, clock_.Elapsed());
                const auto type = form.find("type");
                if (method != "user.scene" || type == form.end() || type->second != "0") {
                    return Json::Value();
                }
                // The game's clock runs ten minutes behind the engine's.
                Json::Value scene = ScriptedGame::OwnScene(clock_.NowSeconds() - 600);
                const auto time = serverTimes_(ownScenes_++, clock_.NowSeconds() - 600);
                if (time) {
                    scene["server_time"] = Json::Int64{*time};
                } else {
                    scene.removeMember("server_time");
                }
                return scene;
            });
        clock_.After(10 * 3600, [this] { engine_.Quit(); });
        engine_.Start();
        engine_.Join();
        game_.SetHandler(nullptr);
    }
    ~ClockRun() { ResetServerTime(); }

    const std::vector<std::pair<std::string, double>>& calls() const { return calls_; }
    size_t ownScenes() const { return ownScenes_; }

private:
    ServerTimes serverTimes_;
    ScriptedGame game_;
    ScriptClock clock_;
    RecordingView view_{[this] { return clock_.Elapsed(); }};
    AccountRecord account_;
    GameEngine engine_{view_, clock_, account_, game_.session};
    size_t ownScenes_ = 0;
    std::vector<std::pair<std::string, double>> calls_;
};

TEST(EngineHostileAnswersTest, SingleOddServerTimesLeaveTheScheduleAlone) {
    const ClockRun good([](size_t, std::int64_t goodTime) { return goodTime; });
    // One odd answer at a time, each followed by good ones.
    struct OddTime {
        std::optional<std::int64_t> value;  // nullopt: no "server_time" at all
        bool fromGood;                      // value is added to the good time
    };
    const std::vector<OddTime> odd = {
        {std::nullopt, false}, {0, false},        {kIntMin, false},   {kIntMax, false},
        {1000, false},         {2 * 86400, true}, {-2 * 86400, true},
    };
    const ClockRun hostile([&odd](size_t n, std::int64_t goodTime) -> std::optional<std::int64_t> {
        if (n < 2 || n - 2 >= odd.size()) {
            return goodTime;
        }
        const OddTime& time = odd[n - 2];
        if (time.fromGood) {
            return goodTime + *time.value;
        }
        return time.value;
    });
    ASSERT_GE(hostile.ownScenes(), odd.size() + 3);

    const auto& expected = good.calls();
    const auto& seen = hostile.calls();
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].first, expected[i].first) << i;
        EXPECT_NEAR(seen[i].second, expected[i].second, 1.5) << i << " " << seen[i].first;
    }
}

TEST(EngineHostileAnswersTest, FiguresAtTheEndsOfTheirRangeStayInRange) {
    SmallWorld w;
    w.AddFriend("111");
    Access(w.engine).userInfo().gold = 1000;
    Access(w.engine).userInfo().exp = 100;
    const auto answerWith = [](std::int32_t gold, std::int32_t exp) {
        Json::Value answer;
        answer["mc"] = 0;
        answer["user"]["gold"] = gold;
        answer["user"]["exp"] = exp;
        return answer;
    };

    // A ticket that takes the figures to the bottom of the range.
    Place& ticketed = Access(w.engine).myPark().places[1];
    ticketed.ownerUid = ScriptedGame::kUid;
    ticketed.place = 1;
    ticketed.carOwnerUid = "91";
    ticketed.carOwnerName = "甲";
    ticketed.carId = 7;
    ticketed.minutes = 60;
    w.answers["friend.stick_bill"] = answerWith(kIntMin, kIntMin);
    Access(w.engine).TicketCar(1);
    EXPECT_TRUE(Logged(w, "贴了【甲】的条，没收一半收入共-2147483648金，经验增加-2147483648"));
    EXPECT_EQ(Inspect(w.engine).userInfo().gold, kIntMin);

    // A report that takes them to the top.
    StandForReport(w, "5001", "111");
    { w.account.Lock()->autoReportTime = 0; }
    w.answers["friend.report"] = answerWith(kIntMax, kIntMax);
    Access(w.engine).reportCandidates() = {"5001"};
    Access(w.engine).ReportSweep();
    EXPECT_TRUE(Logged(w, "举报【车主】的【奥拓】成功，收获2147483647金，经验增加2147483647"));

    // The bottom again, then a good placing.
    Access(w.engine).userInfo().gold = kIntMin;
    Access(w.engine).userInfo().exp = kIntMin;
    Access(w.engine).MoveCar(w.AddCar(0, kIntMax));
    EXPECT_TRUE(Logged(w, "【奥拓】换停到【好友111】家，换停收获2147483647金，经验增加2147483647"));

    // The earnings estimate of a car and of a place whose model earns the most (or least)
    // there is, minute after minute.
    Car* car = Inspect(w.engine).myCars().back().get();
    car->earned = kIntMax - 1;
    Car model;
    model.carId = 8;
    model.rate = kIntMin;
    Access(w.engine).carTypeById()[8] = &model;
    Place& guest = Access(w.engine).myPark().places[2];
    guest.carOwnerUid = "92";
    guest.carId = 8;
    guest.earned = kIntMin + 1;
    for (int minute = 0; minute < 3; ++minute) {
        Access(w.engine).EarningsTick();
    }
    EXPECT_EQ(car->earned, kIntMax);
    EXPECT_EQ(guest.earned, kIntMin);
    EXPECT_EQ(guest.minutes, 3);
    Access(w.engine).carTypeById().erase(8);
}

}  // namespace
}  // namespace kelvarin::test
