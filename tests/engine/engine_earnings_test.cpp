// The engine keeps the account's earnings history as it plays against the in-process
// sandbox: the file holds what the log lines told, and a corrupt file does not stop it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <optional>
#include <string_view>

#include "engine/earnings_history.h"
#include "engine/game_engine.h"
#include "engine_test_access.h"
#include "recording_view.h"
#include "signed_in_world_test.h"

namespace kelvarin::test {
namespace {

// Plays the engine against the sandbox for simulated hours or days, then compares three accounts
// of the same play: the log lines, the history in memory and the history file. A test that needs
// an earlier file must write it before RunFor, and the results are read only after RunFor has
// joined the engine.
class EngineEarningsTest : public SignedInWorldTest {
protected:
    // The uin set here has to match the one in File(), or the tests would look at another
    // account's file.
    void SetUp() override {
        SignedInWorldTest::SetUp();
        account_.Update([](AccountSettings& settings) {
            settings.uin = 10001;
            settings.useDeconfisCard = false;
        });
    }

    // The quit is put on the clock before Start, because Join waits for the engine to end and
    // nothing else here ends it.
    void RunFor(double seconds) {
        clock_.After(seconds, [this] { engine_.Quit(); });
        engine_.Start();
        engine_.Join();
    }

    // The number that follows label in line, if any.
    static std::optional<long long> NumberAfter(const std::string& line, std::string_view label) {
        const auto at = line.find(label);
        if (at == std::string::npos) {
            return std::nullopt;
        }
        const std::string rest = line.substr(at + label.size());
        std::size_t used = 0;
        try {
            const long long value = std::stoll(rest, &used);
            return used > 0 ? std::optional<long long>(value) : std::nullopt;
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }

    // The gold, experience and count of the log lines of moves.
    HourEarnings MovesLogged() const {
        HourEarnings sum;
        for (const std::string& line : view_.Logs()) {
            // A line counts as a move only if both numbers parse; one with gold alone adds nothing
            // to any sum.
            const auto gold = NumberAfter(line, "换停收获");
            const auto exp = NumberAfter(line, "金，经验增加");
            if (gold && exp) {
                sum.gold += *gold;
                sum.exp += *exp;
                ++sum.moves;
            }
        }
        return sum;
    }

    std::filesystem::path File() const { return EarningsHistoryFile(home_.root(), 10001); }

    RecordingView view_{[this] { return clock_.Elapsed(); }};
    AccountRecord account_{home_.root()};
    // Built from view_ and account_, so it must stay declared after them.
    GameEngine engine_{view_, clock_, account_, session_};
};

TEST_F(EngineEarningsTest, ADaysMovesAreInTheHistoryAndItsFile) {
    RunFor(86400);
    const HourEarnings logged = MovesLogged();
    // Without this floor, a run that made no moves would pass the comparisons below as zero
    // against zero.
    ASSERT_GT(logged.moves, 5);
    const HourEarnings kept = Inspect(engine_).earnings().Total(0, INT64_MAX);
    EXPECT_EQ(kept.moves, logged.moves);
    EXPECT_EQ(kept.gold, logged.gold);
    EXPECT_EQ(kept.exp, logged.exp);
    // The day's moves spread over its hours, not one bucket.
    EXPECT_GT(Inspect(engine_).earnings().Hours().size(), 5u);

    EarningsHistory saved;
    ASSERT_EQ(LoadEarningsHistory(File(), saved), HistoryLoad::kLoaded);
    EXPECT_EQ(saved, Inspect(engine_).earnings());
}

TEST_F(EngineEarningsTest, ThirtySevenDaysOfPlayKeepTheFileToTheWindow) {
    const auto began = std::chrono::steady_clock::now();
    RunFor(37 * 86400);
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::cout << "[ measure  ] 37 simulated days took " << took << " s" << std::endl;

    const auto& hours = Inspect(engine_).earnings().Hours();
    ASSERT_FALSE(hours.empty());
    // The first two days have fallen out of the 35 days' window; the rest is there.
    const std::int64_t firstHour = ScriptClock::kStart / 3600;
    // 37 days are 888 hours and the window is 840, so about 48 hours drop off the front; the bound
    // of 46 leaves a little slack.
    EXPECT_GT(hours.front().hour, firstHour + 2 * 24 - 2);
    // Guards the other side: trimming must not throw away far more than the window requires.
    EXPECT_GT(hours.back().hour - hours.front().hour, 30 * 24);
    EXPECT_LT(hours.back().hour - hours.front().hour, EarningsHistory::kKeptHours);
    const auto bytes = std::filesystem::file_size(File());
    std::cout << "[ measure  ] the history file after 37 days: " << bytes << " bytes" << std::endl;
    EXPECT_LT(bytes, kMaxEarningsFileBytes);
    EarningsHistory saved;
    ASSERT_EQ(LoadEarningsHistory(File(), saved), HistoryLoad::kLoaded);
    EXPECT_EQ(saved, Inspect(engine_).earnings());
}

TEST_F(EngineEarningsTest, AnEarlierHistoryIsCarriedOn) {
    EarningsHistory earlier;
    const std::int64_t yesterday = clock_.NowSeconds() - 86400;
    // A ticket, not a move, so that the moves counted at the end can only come from this run.
    earlier.Record(yesterday, EarningEvent::kTicket, 500, 7);
    ASSERT_TRUE(SaveEarningsHistory(File(), earlier));
    RunFor(4 * 3600);
    EXPECT_EQ(Inspect(engine_).earnings().Hours().front(), earlier.Hours().front());
    EXPECT_GT(Inspect(engine_).earnings().Total(0, INT64_MAX).moves, 0);
}

TEST_F(EngineEarningsTest, AnHourDatedFarAheadDoesNotKeepTheMovesOut) {
    // Written under a clock set 1000 hours ahead, since put right.
    EarningsHistory ahead;
    // 1000 hours exceed the 840 of the window, so if the window were measured back from this
    // entry, the current hours would fall outside it.
    ahead.Record(clock_.NowSeconds() + 1000 * 3600, EarningEvent::kMove, 500, 7);
    ASSERT_TRUE(SaveEarningsHistory(File(), ahead));
    RunFor(4 * 3600);
    const std::int64_t nowHour = clock_.NowSeconds() / 3600;
    EXPECT_GT(Inspect(engine_).earnings().Total(0, nowHour + 1).moves, 0);
    // The entry written above was itself a move, so zero here also shows that it is gone.
    EXPECT_EQ(Inspect(engine_).earnings().Total(nowHour + 1, INT64_MAX).moves, 0);
}

TEST_F(EngineEarningsTest, ACorruptFileIsReplacedWithALogLine) {
    // The temporary stream closes at the end of this statement, so the cut-off JSON is on disk
    // before the engine starts.
    std::ofstream(File(), std::ios::binary) << "{\"hours\":[[17,";
    RunFor(2 * 3600);
    const auto logs = view_.Logs();
    EXPECT_EQ(std::count(logs.begin(), logs.end(), "收益记录文件已损坏, 已重新开始记录."), 1);
    EarningsHistory saved;
    ASSERT_EQ(LoadEarningsHistory(File(), saved), HistoryLoad::kLoaded);
    EXPECT_EQ(saved, Inspect(engine_).earnings());
    EXPECT_GT(saved.Total(0, INT64_MAX).moves, 0);
}

}  // namespace
}  // namespace kelvarin::test
