// A day of play in a crowded world where a share of the game's answers fail (errors, resets,
// cut-off and garbled answers, unknown codes, slow answers), then hours without faults: the
// engine keeps every car moving, keeps the user's settings, and plays well once the faults stop.
#include <gtest/gtest.h>

#include <string>

#include "play_run.h"
#include "settings/account_settings.h"

namespace kelvarin::test {
namespace {

constexpr double kDay = 86400;
constexpr double kHour = 3600;

struct Window {
    std::int64_t earned = 0;
    std::int64_t possible = 0;
};

Window Minutes(const Json::Value& statistics) {
    return {statistics["earnedMinutes"].asInt64(), statistics["possibleMinutes"].asInt64()};
}

TEST(EngineFaultyDayTest, EveryCarMovesNoSettingIsLostAndPlayRecoversWhenTheFaultsStop) {
    week::PlayOptions options;
    options.world = week::World::kFaults;
    options.faults = "all=2";  // 14 answers in a hundred fail, one kind or another
    options.slowSeconds = 0.01;
    week::PlayRun run(options);
    ASSERT_TRUE(run.ready()) << run.error();

    // Settings unlike the defaults, saved before the start; the engine may only add to the
    // ignore list (an owner who turns out to be no friend).
    {
        auto settings = run.account().Lock();
        settings->nick = "测试玩家";
        settings->saveHash = false;
        settings->loginFighting = true;
        settings->autoConfis = true;
        settings->autoConfisTime = 60;
        settings->autoReport = true;
        settings->autoReportTime = 600;
        settings->autoReportEarn = 50;
        settings->useTryCarCard = false;
        settings->useDoubleCardLimit = 30;
        settings->autoParkingEarn = 5;
        settings->confisHalf = false;
        settings->confisMessage = "请勿乱停，谢谢";
        settings->reportList = "20000001,20000003";
        settings->reportListIgnore = ",20000002";
        ASSERT_TRUE(SaveAccount(settings, run.settingsFolder()));
    }
    const AccountSettings saved = run.account().Snapshot();

    Json::Value afterFaults;
    Json::Value recovered;
    Json::Value end;
    run.clock().After(kDay, [&] {
        afterFaults = run.Statistics();
        run.StopFaults();
    });
    // An hour for cars caught by the last faults to get going again, then five hours.
    run.clock().After(kDay + kHour, [&] { recovered = run.Statistics(); });
    run.clock().After(kDay + 6 * kHour - 1, [&] { end = run.Statistics(); });
    run.Run(kDay + 6 * kHour);

    ASSERT_TRUE(afterFaults.isObject());
    ASSERT_TRUE(end.isObject());
    std::int64_t faults = 0;
    for (const Json::Value& count : afterFaults["faults"]) {
        faults += count.asInt64();
    }
    EXPECT_GT(faults, 10) << "the day had its faults";

    // No parking earns for more than twelve hours, so a car that earned more than that in the
    // day has been moved.
    ASSERT_GE(afterFaults["cars"].size(), 5u);
    for (const Json::Value& car : afterFaults["cars"]) {
        EXPECT_GT(car["earnedMinutes"].asInt64(), kEarningCapMinutes)
            << "car " << car["garageId"].asInt() << " of " << afterFaults["cars"].size();
    }

    const Window from = Minutes(recovered);
    const Window to = Minutes(end);
    ASSERT_GT(to.possible, from.possible);
    const double utilization = static_cast<double>(to.earned - from.earned) /
                               static_cast<double>(to.possible - from.possible);
    EXPECT_GE(utilization, 0.95) << "after the faults stopped";

    AccountSettings loaded;
    loaded.uin = saved.uin;
    ASSERT_TRUE(LoadAccount(loaded, run.settingsFolder()));
    EXPECT_EQ(loaded.reportListIgnore.rfind(saved.reportListIgnore, 0), 0u)
        << loaded.reportListIgnore;
    loaded.reportListIgnore = saved.reportListIgnore;
    EXPECT_EQ(AccountToJson(loaded), AccountToJson(saved));
}

}  // namespace
}  // namespace kelvarin::test
