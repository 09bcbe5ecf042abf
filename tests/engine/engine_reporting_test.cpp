// Reporting friends' cars in third parties' parks, against scripted answers on a virtual clock.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine_test_access.h"
#include "small_world.h"

namespace kelvarin::test {
namespace {

// Checks how the engine collects parks with reportable cars, sweeps them and reports the cars it
// finds there. A test adds friends, places cars with Stand() and scripts the find_report answer
// with Ranking(), which maps a friend's uid to entries of the form [1, park]. The engine turns
// that answer into a candidate list and marks on the friends, and a sweep uses up both. Tests can
// also fill the list by hand to try the sweep alone. Loops over cases build a new SmallWorld for
// each case.
Json::Value Ranking(const std::vector<std::pair<std::string, std::vector<std::string>>>& entries) {
    Json::Value root;
    root["mc"] = 0;
    Json::Value& ranking = root["data"]["ranking"];
    ranking = Json::Value(Json::objectValue);
    for (const auto& [friendUid, parks] : entries) {
        Json::Value& list = ranking[friendUid];
        // Set to an array first, so a friend without parks still gets an empty list and not null.
        list = Json::Value(Json::arrayValue);
        for (const std::string& park : parks) {
            Json::Value entry(Json::arrayValue);
            entry.append(1);
            entry.append(park);
            list.append(entry);
        }
    }
    return root;
}

// Puts friend `owner`'s car into a place of park `park`, parked `minutes` ago.
void Stand(SmallWorld& w, const std::string& park, size_t place, const std::string& owner,
           std::int64_t minutes) {
    // parkTime is counted back from the virtual now: 600 minutes puts it 36000 s in the past.
    SmallWorld::Parked& spot = w.parks[park][place];
    spot.ownerUid = owner;
    spot.ownerName = "车主" + owner;
    spot.parkTime = w.Now() - minutes * 60;
}

// Gives "park:place" for each report call in the order sent. Refused reports count too, so this
// shows attempts, not successes.
std::vector<std::string> Reports(const SmallWorld& w) {
    std::vector<std::string> reports;
    for (const auto& form : w.Calls("friend.report")) {
        reports.push_back(form.at("uid") + ":" + form.at("place"));
    }
    return reports;
}

// 5001 is named by two friends but listed once, and the result is sorted although 5002 came first
// in the answer. The ignored friend gets no mark, and the park named only for that friend is left
// out.
TEST(EngineReportingTest, CandidatesAreDistinctParksInOrderAndMarkTheFriends) {
    SmallWorld w;
    w.AddFriend("111");
    w.AddFriend("222");
    w.AddFriend("333");
    { w.account.Lock()->reportListIgnore = ",333"; }
    w.answers["friend.find_report"] = Ranking({{"111", {"5002", "5001"}},
                                               {"222", {"5001"}},
                                               {"333", {"5003"}},    // ignored
                                               {"444", {"5004"}}});  // no friend, park counts
    Access(w.engine).FetchReportCandidates();
    EXPECT_EQ(Inspect(w.engine).reportCandidates(),
              (std::vector<std::string>{"5001", "5002", "5004"}));
    EXPECT_TRUE(Inspect(w.engine).friendsByUid().at("111")->reportable);
    EXPECT_TRUE(Inspect(w.engine).friendsByUid().at("222")->reportable);
    EXPECT_FALSE(Inspect(w.engine).friendsByUid().at("333")->reportable);
    // One notice to the view covers all marks of a fetch.
    EXPECT_EQ(w.view.Count("marks"), 1u);
    EXPECT_TRUE(w.view.Logs().empty());
}

TEST(EngineReportingTest, TheSweepWalksTheParksDownwardsAndReportsOnlyFriends) {
    SmallWorld w;
    w.AddFriend("111");
    w.AddFriend("222");
    { w.account.Lock()->autoReportTime = 0; }
    Stand(w, "5001", 1, "111", 600);
    Stand(w, "5001", 2, "999", 600);  // no friend
    Stand(w, "5001", 0, "222", 900);  // the love place: never
    Stand(w, "5002", 3, "222", 600);
    // The sweep starts at the end of the list. The user's own park and the empty uid sit at the
    // two ends and must be passed over without loading a scene.
    Access(w.engine).reportCandidates() = {"", "5001", "5002", ScriptedGame::kUid};
    // Set by hand so that the sweep has a mark to clear.
    Access(w.engine).friendsByUid()["111"]->reportable = true;
    Access(w.engine).ReportSweep();

    EXPECT_EQ(w.SceneUids(), (std::vector<std::string>{"5002", "5001"}));
    // Only two of the four cars are reported: the stranger's and the one in place 0 are left,
    // although both have stood long enough.
    EXPECT_EQ(Reports(w), (std::vector<std::string>{"5002:3", "5001:1"}));
    EXPECT_EQ(w.view.Logs(),
              (std::vector<std::string>{"举报【车主222】的【奥拓】成功，收获40金，经验增加3",
                                        "举报【车主111】的【奥拓】成功，收获40金，经验增加3"}));
    EXPECT_FALSE(Inspect(w.engine).friendsByUid().at("111")->reportable);
    EXPECT_TRUE(Inspect(w.engine).reportCandidates().empty());
    // Includes the 40 gold from each of the two reports.
    EXPECT_EQ(Inspect(w.engine).userInfo().gold, 1080);
    EXPECT_EQ(w.Calls("friend.find_report").size(), 0u);  // the list was there
}

// The time setting cannot go below 480 minutes: with 300 set, 479 is refused and the log names
// 480, while a setting of 600 applies as it is. Both limits include their own value, so 600
// minutes at 3 gold make 1800, enough for 1800 but not for 1801.
TEST(EngineReportingTest, ThresholdsAndListsDecideWhatIsReported) {
    struct Case {
        const char* name;
        std::int32_t time;
        std::int32_t earn;  // the car earns 3 gold a minute
        std::int64_t minutes;
        // Changes the meaning of the list: when false the listed friends are spared, when true
        // only the listed friends are reported.
        bool white;
        const char* list;
        const char* ignore;
        // An empty string means the car is skipped without a line, as the lists do; any other text
        // is the exact line expected for a missed limit.
        const char* logged;  // nullptr: reported
        bool asked;          // whether a report was sent
    };
    const Case cases[] = {
        {"479 of 480", 300, 0, 479, false, "", "",
         "【车主111】的【奥拓】停车不到480分钟(可设置),跳过举报.", false},
        {"480", 300, 0, 480, false, "", "", nullptr, true},
        {"599 of 600", 600, 0, 599, false, "", "",
         "【车主111】的【奥拓】停车不到600分钟(可设置),跳过举报.", false},
        {"earned too little", 0, 1801, 600, false, "", "",
         "【车主111】的【奥拓】没赚够1801金(可设置),跳过举报.", false},
        {"earned enough", 0, 1800, 600, false, "", "", nullptr, true},
        {"black listed", 0, 0, 600, false, "111", "", "", false},
        {"white listed", 0, 0, 600, true, "111", "", nullptr, true},
        {"not white listed", 0, 0, 600, true, "222", "", "", false},
        {"ignored", 0, 0, 600, false, "", ",111", "", false},
    };
    for (const Case& c : cases) {
        SmallWorld w;
        w.AddFriend("111");
        {
            // The inner block ends the settings lock before the sweep, which needs the same
            // settings.
            auto s = w.account.Lock();
            s->autoReportTime = c.time;
            s->autoReportEarn = c.earn;
            s->reportListWhite = c.white;
            s->reportList = c.list;
            s->reportListIgnore = c.ignore;
        }
        Stand(w, "5001", 2, "111", c.minutes);
        Access(w.engine).reportCandidates() = {"5001"};
        Access(w.engine).ReportSweep();
        EXPECT_EQ(Reports(w).size(), c.asked ? 1u : 0u) << c.name;
        const auto logs = w.view.Logs();
        if (c.logged == nullptr) {
            ASSERT_EQ(logs.size(), 1u) << c.name;
            // rfind with position 0 matches only at the start, so this compares the beginning of
            // the line and leaves the reward open.
            EXPECT_EQ(logs[0].rfind("举报【车主111】的【奥拓】成功", 0), 0u) << c.name;
        } else if (*c.logged == '\0') {
            EXPECT_TRUE(logs.empty()) << c.name;
        } else {
            EXPECT_EQ(logs, std::vector<std::string>{c.logged}) << c.name;
        }
    }
}

// The refusal has two effects: the uid is appended to the ignore list with a leading comma, and
// the settings are written to disk, so the friend stays ignored.
TEST(EngineReportingTest, AnOwnerWhoDoesNotListTheUserIsIgnoredFromThenOn) {
    SmallWorld w;
    Access(w.engine).messageByCode()[501] = "你不在对方的好友列表";
    w.AddFriend("111");
    { w.account.Lock()->autoReportTime = 0; }
    Stand(w, "5001", 1, "111", 600);
    Json::Value refused;
    refused["mc"] = 501;
    w.answers["friend.report"] = refused;
    Access(w.engine).reportCandidates() = {"5001"};
    Access(w.engine).ReportSweep();
    EXPECT_EQ(w.view.Logs(),
              (std::vector<std::string>{"错误： 你不在对方的好友列表  code：501",
                                        "举报失败！(不在对方好友列表，已加入忽略名单)"}));
    EXPECT_EQ(w.account.Snapshot().reportListIgnore, ",111");
    EXPECT_TRUE(std::filesystem::exists(w.home.root() / "0.dat"));

    // The next sweep leaves the car alone.
    w.view.Clear();
    // The first sweep emptied the list, so it is filled again; otherwise the second sweep would
    // have no park to visit and prove nothing.
    Access(w.engine).reportCandidates() = {"5001"};
    Access(w.engine).ReportSweep();
    // The one report is the refused attempt from the first sweep; a second would mean that the
    // ignore list was not used.
    EXPECT_EQ(Reports(w).size(), 1u);
    EXPECT_TRUE(w.view.Logs().empty());
}

// Both settings fetch once. The difference is what happens next: switched on, the list is swept at
// once; switched off, the list and the marks are kept for the friends column and a later one-key
// report.
TEST(EngineReportingTest, TheHourlyRunReportsOnlyWhenAutomaticReportingIsOn) {
    for (const bool on : {false, true}) {
        SmallWorld w;
        w.AddFriend("111");
        {
            auto s = w.account.Lock();
            s->autoReport = on;
            s->autoReportTime = 0;
        }
        Stand(w, "5001", 1, "111", 600);
        w.answers["friend.find_report"] = Ranking({{"111", {"5001"}}});
        Access(w.engine).HourlyReport();
        EXPECT_EQ(w.Calls("friend.find_report").size(), 1u);
        // The mark ends up opposite to the setting: a report clears it when on, and it stays when
        // off.
        EXPECT_TRUE(Inspect(w.engine).friendsByUid().at("111")->reportable != on);
        if (on) {
            EXPECT_EQ(Reports(w), std::vector<std::string>{"5001:1"});
            const auto logs = w.view.Logs();
            // Only the first and last lines are compared, because the report's own line stands
            // between them.
            EXPECT_EQ(logs.front(), "举报所有可举报车辆...");
            EXPECT_EQ(logs.back(), "自动举报完成!");
        } else {
            EXPECT_TRUE(Reports(w).empty());
            EXPECT_TRUE(w.view.Logs().empty());
            EXPECT_EQ(Inspect(w.engine).reportCandidates(), std::vector<std::string>{"5001"});
        }
    }

    // The one-key report always reports, fetching only when there is no list yet.
    SmallWorld w;
    w.AddFriend("111");
    { w.account.Lock()->autoReportTime = 0; }
    Stand(w, "5001", 1, "111", 600);
    w.answers["friend.find_report"] = Ranking({{"111", {"5001"}}});
    // Automatic reporting was not switched on in this world, yet the car is reported. The single
    // fetch happens because the list is still empty.
    Access(w.engine).OneKeyReport();
    EXPECT_EQ(w.Calls("friend.find_report").size(), 1u);
    EXPECT_EQ(Reports(w), std::vector<std::string>{"5001:1"});
    EXPECT_EQ(w.view.Logs().front(), "正在刷新可以举报的好友列表...");
    EXPECT_EQ(w.view.Logs().back(), "一键举报完成!");
}

// The waiting time depends on the setting: 3600 s when automatic reporting is off, 900 s when it
// is on. It runs from the last fetch even if that answer was lost, so with reporting off a lost
// answer is not asked for again after 900 s.
TEST(EngineReportingTest, TheListIsFetchedOnlyAsOftenAsWhatReadsItNeeds) {
    struct Case {
        bool autoReport;
        bool firstAnswered;         // false: the first fetch's answer is lost
        std::int64_t secondsLater;  // after a first fetch
        bool fetchedAgain;
    };
    const Case cases[] = {
        // Off: the column is kept within the hour; the hourly run fetches for it, also after
        // a lost answer.
        {false, true, 900, false},
        {false, true, 3599, false},
        {false, true, 3600, true},
        {false, false, 900, false},
        {false, false, 3600, true},
        // On: every 900 s, and not again right after the hourly sweep's fetch; the sweeps
        // need a list, so a lost one is asked for again at the next quarter-hour.
        {true, true, 899, false},
        {true, true, 900, true},
        {true, false, 900, true},
    };
    for (const Case& c : cases) {
        // Names the failing case by its three inputs, since the cases have no names.
        SCOPED_TRACE(std::to_string(c.autoReport) + " " + std::to_string(c.firstAnswered) + " " +
                     std::to_string(c.secondsLater));
        SmallWorld w;
        w.AddFriend("111");
        { w.account.Lock()->autoReport = c.autoReport; }
        // A bare string instead of an object stands for the lost answer. The script is not changed
        // later, so a second fetch gets the same answer.
        w.answers["friend.find_report"] =
            c.firstAnswered ? Ranking({{"111", {"5001"}}}) : Json::Value("lost");
        Access(w.engine).RefreshReportCandidates();
        // The first call always fetches, as nothing has been fetched before. Without it the second
        // count would have no meaning, hence the assert.
        ASSERT_EQ(w.Calls("friend.find_report").size(), 1u);
        EXPECT_EQ(w.view.Logs().front(), "获取可举报列表...");
        w.clock.Advance(std::chrono::seconds{c.secondsLater});
        Access(w.engine).RefreshReportCandidates();
        EXPECT_EQ(w.Calls("friend.find_report").size(), c.fetchedAgain ? 2u : 1u);
    }
}

// Follows one world through a start, an hourly run and two one-key reports, with the age of the
// list deciding each time whether a new fetch is needed. The call counts build up over the whole
// test: 1, 2, still 2, then 3.
TEST(EngineReportingTest, WithAutomaticReportingOffTheColumnAndTheOneKeyReportStillGetTheirCars) {
    SmallWorld w;
    w.AddFriend("111");
    { w.account.Lock()->autoReportTime = 0; }
    Stand(w, "5001", 1, "111", 600);
    w.answers["friend.find_report"] = Ranking({{"111", {"5001"}}});

    // The 8-second fetch after a start marks the friend in the column.
    Access(w.engine).RefreshReportCandidates();
    EXPECT_TRUE(Inspect(w.engine).friendsByUid().at("111")->reportable);
    EXPECT_EQ(w.view.Count("marks"), 1u);

    // A car that becomes reportable later reaches the column with the hourly run.
    w.AddFriend("222");
    Stand(w, "5002", 2, "222", 600);
    // Replaces the scripted answer, so the second friend can only be marked by a new fetch.
    w.answers["friend.find_report"] = Ranking({{"111", {"5001"}}, {"222", {"5002"}}});
    // A full hour, the age at which the list is fetched again while automatic reporting is off.
    w.clock.Advance(std::chrono::seconds{3600});
    Access(w.engine).HourlyReport();
    EXPECT_TRUE(Inspect(w.engine).friendsByUid().at("222")->reportable);
    EXPECT_EQ(w.Calls("friend.find_report").size(), 2u);

    // The one-key report uses a list younger than 900 s as it is ...
    Access(w.engine).OneKeyReport();
    EXPECT_EQ(w.Calls("friend.find_report").size(), 2u);
    // The hourly run did not report, so both parks are still listed and are swept from the last to
    // the first.
    EXPECT_EQ(Reports(w), (std::vector<std::string>{"5002:2", "5001:1"}));

    // ... and fetches an older one afresh, so a car reportable since is not missed.
    w.AddFriend("333");
    Stand(w, "5003", 3, "333", 600);
    w.answers["friend.find_report"] = Ranking({{"333", {"5003"}}});
    // A list that is not empty leaves its age as the only reason to fetch. Sweeping it as it is
    // would visit 5001 and miss the new car in 5003.
    Access(w.engine).reportCandidates() = {"5001"};  // as the hourly fetch for the column left it
    // Exactly 900 s is already too old, the same limit that automatic reporting uses.
    w.clock.Advance(std::chrono::seconds{900});
    Access(w.engine).OneKeyReport();
    EXPECT_EQ(w.Calls("friend.find_report").size(), 3u);
    // Earlier reports are still in the record, so only the last one is compared.
    EXPECT_EQ(Reports(w).back(), "5003:3");
}

}  // namespace
}  // namespace kelvarin::test
