// The earnings history: hourly sums, its bounded window, its file surviving a kill during a
// save, and a corrupt file.
#include "engine/earnings_history.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "scoped_temp_home.h"

namespace kelvarin {

// Lives in the namespace of HourEarnings and outside the unnamed one, since GoogleTest finds it by
// argument-dependent lookup; a failed comparison then shows the figures by name.
void PrintTo(const HourEarnings& h, std::ostream* out) {
    *out << "{hour " << h.hour << ", gold " << h.gold << ", exp " << h.exp << ", moves " << h.moves
         << ", tickets " << h.tickets << ", reports " << h.reports << "}";
}

namespace {

// Seconds, like the times handed to Record.
constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kBase = 1765848600;  // half past nine of some morning
// Integer division drops the half hour: 1765848600 / 3600 = 490513, with 1800 seconds left over.
constexpr std::int64_t kBaseHour = kBase / kHour;

TEST(EarningsHistoryTest, SumsEachHoursEventsAndKeepsTheHoursInOrder) {
    EarningsHistory history;
    // The latest hour goes in first, so the ascending order expected below can't come from the
    // order of the calls.
    history.Record(kBase + 2 * kHour, EarningEvent::kMove, 300, 10);
    history.Record(kBase, EarningEvent::kMove, 100, 5);
    history.Record(kBase + 60, EarningEvent::kTicket, 40, 2);
    // Gold of this hour becomes 300 - 7 = 293 and exp 10 + 1 = 11; the report raises its own count
    // and leaves moves at 1.
    history.Record(kBase + 2 * kHour + 5, EarningEvent::kReport, -7, 1);  // a fall counts too
    // kBase lies 1800 seconds into its hour, so 3599 more make 5399, which is past 3600 and
    // belongs to kBaseHour + 1.
    history.Record(kBase + kHour - 1, EarningEvent::kReport, 1, 1);  // half past: the next hour
    const std::vector<HourEarnings> expected = {
        {kBaseHour, 140, 7, 1, 1, 0},
        {kBaseHour + 1, 1, 1, 0, 0, 1},
        {kBaseHour + 2, 293, 11, 1, 0, 1},
    };
    EXPECT_EQ(history.Hours(), expected);
    // An hour without events comes back as a zero record that still carries the hour asked for.
    EXPECT_EQ(history.At(kBaseHour + 3), HourEarnings{.hour = kBaseHour + 3});
    // The sum bears the first hour of its range: gold 140 + 1 + 293 = 434, exp 7 + 1 + 11 = 19.
    // The next check shows the same for a range without events.
    EXPECT_EQ(history.Total(kBaseHour, kBaseHour + 3), (HourEarnings{kBaseHour, 434, 19, 2, 1, 2}));
    EXPECT_EQ(history.Total(kBaseHour + 3, kBaseHour + 9), HourEarnings{.hour = kBaseHour + 3});
}

TEST(EarningsHistoryTest, FortyDaysOfPlayKeepTheWindowAndABoundedFile) {
    EarningsHistory history;
    std::int64_t now = kBase;
    size_t longestText = 0;
    for (int day = 0; day < 40; ++day) {
        // 144 steps of 600 seconds make 86400, one day. A full hour gets six events, two of each
        // kind, and so 12'000'000'000 gold, more than 32 bits hold.
        for (int event = 0; event < 144; ++event) {  // every ten minutes, day and night
            history.Record(now, static_cast<EarningEvent>(event % 3), 2'000'000'000, 99'999);
            now += 600;
        }
        // Taken after each day and kept as a maximum, because the text need not be longest on the
        // last day.
        longestText = std::max(longestText, history.ToText().size());
    }
    const auto& hours = history.Hours();
    ASSERT_EQ(static_cast<std::int64_t>(hours.size()), EarningsHistory::kKeptHours);
    // Both ends belong to the window, hence the + 1. Together with the size above it means that no
    // hour between them is absent.
    EXPECT_EQ(hours.front().hour, hours.back().hour - EarningsHistory::kKeptHours + 1);
    EXPECT_GE(EarningsHistory::kKeptHours, 30 * 24);
    // Large figures in every hour of the window: the biggest the file gets.
    EXPECT_LT(longestText, kMaxEarningsFileBytes);
    std::cout << "[ measure  ] a full history file: " << longestText << " bytes" << std::endl;

    // An event older than the window is dropped rather than growing it again.
    const HourEarnings oldest = hours.front();
    // oldest is a copy, so the comparison below would notice if this event were added to the front
    // hour or took its place.
    history.Record((oldest.hour - 1) * kHour, EarningEvent::kMove, 5, 5);
    EXPECT_EQ(history.Hours().front(), oldest);
    EXPECT_EQ(static_cast<std::int64_t>(history.Hours().size()), EarningsHistory::kKeptHours);
}

TEST(EarningsHistoryTest, AJumpForwardDropsTheHoursThatFallOutOfTheWindow) {
    EarningsHistory history;
    history.Record(kBase, EarningEvent::kMove, 1, 1);
    history.Record(kBase + 10 * kHour, EarningEvent::kMove, 2, 2);
    // With the newest hour at kBaseHour + kKeptHours + 5, the window starts at kBaseHour + 6: the
    // first event falls out and the one at + 10 stays.
    history.Record(kBase + (EarningsHistory::kKeptHours + 5) * kHour, EarningEvent::kMove, 3, 3);
    ASSERT_EQ(history.Hours().size(), 2u);
    EXPECT_EQ(history.Hours().front().hour, kBaseHour + 10);
}

TEST(EarningsHistoryTest, TheTextReadsBackAsTheSameHistory) {
    EarningsHistory history;
    EXPECT_EQ(EarningsHistory::FromText(history.ToText()), history);
    // The ends of the signed 32-bit range, one of them negative, must survive the text unchanged.
    history.Record(kBase, EarningEvent::kMove, 2'147'483'647, -2'147'483'647);
    history.Record(kBase + 3 * kHour, EarningEvent::kTicket, 12, 3);
    EXPECT_EQ(EarningsHistory::FromText(history.ToText()), history);
}

// What `kelvarin-cli --stats --all` shows as the last activity: the time the latest move,
// ticket or report was recorded on the engine's clock, not when the file happened to be saved.
TEST(EarningsHistoryTest, KeepsTheTimeOfTheLatestEvent) {
    EarningsHistory history;
    EXPECT_EQ(history.LastEvent(), std::nullopt);
    history.Record(kBase + 2 * kHour + 100, EarningEvent::kMove, 1, 1);
    // Sixty seconds before the event above but in the same hour: the latest time counts, not the
    // last call.
    history.Record(kBase + 2 * kHour + 40, EarningEvent::kTicket, 1, 1);  // clock set back
    history.Record(kBase, EarningEvent::kReport, 1, 1);
    EXPECT_EQ(history.LastEvent(), kBase + 2 * kHour + 100);
    const auto read = EarningsHistory::FromText(history.ToText());
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->LastEvent(), kBase + 2 * kHour + 100);

    // A file of the version before reads as it did, without the time.
    const auto older = EarningsHistory::FromText(R"({"hours":[[5,1,1,1,0,0]],"version":1})");
    // The time is optional within version 1, so its absence must not be taken for corruption.
    ASSERT_TRUE(older.has_value());
    EXPECT_EQ(older->LastEvent(), std::nullopt);

    // The hour of the latest event dropped for lying far ahead takes its time with it.
    EarningsHistory ahead;
    ahead.Record(kBase, EarningEvent::kMove, 1, 1);
    ahead.Record(kBase + (EarningsHistory::kFutureHours + 6) * kHour, EarningEvent::kMove, 1, 1);
    ahead.KeepWindowAround(kBase);
    EXPECT_EQ(ahead.Hours().size(), 1u);
    // The hour of kBase is still there, yet its time isn't brought back: the history holds a
    // single latest time, and that one belonged to the dropped hour.
    EXPECT_EQ(ahead.LastEvent(), std::nullopt);
}

// The text is a std::string because one case contains a zero byte, where a plain C string would
// end.
struct CorruptCase {
    const char* name;
    std::string text;
};

// Prints the name alone, which keeps texts such as the 100000 brackets out of the test output.
void PrintTo(const CorruptCase& c, std::ostream* out) {
    *out << c.name;
}

// Consecutive hours in rising order, each row valid by itself, so that only their number can be
// the reason for a refusal.
std::string ManyRows(std::int64_t count) {
    std::string rows;
    for (std::int64_t i = 0; i < count; ++i) {
        // The std::string in the middle makes the + join text; two plain literals can't be added.
        rows += (i ? "," : "") + std::string("[") + std::to_string(kBaseHour + i) + ",1,1,1,0,0]";
    }
    return R"({"hours":[)" + rows + R"(],"version":1})";
}

class EarningsHistoryCorruptTest : public ::testing::TestWithParam<CorruptCase> {};

TEST_P(EarningsHistoryCorruptTest, IsRefused) {
    EXPECT_FALSE(EarningsHistory::FromText(GetParam().text).has_value());
}

// Each text is meant to break one rule. The binary case passes its length, as its first byte is
// zero. wider_than_window has just two rows, but hours 0 and kKeptHours span one hour too many.
// Hour 5 covers the seconds 18000 to 21599, so a last of 3600 lies outside it, while 18000 would
// fit if the row were there. Hour 490000 is an ordinary one, which leaves the huge figure as the
// only fault. The names become parts of test names and may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Texts, EarningsHistoryCorruptTest,
    ::testing::Values(
        CorruptCase{"empty", ""}, CorruptCase{"binary", std::string("\0\xff\x01", 3)},
        CorruptCase{"array", "[]"}, CorruptCase{"no_version", R"({"hours":[]})"},
        CorruptCase{"other_version", R"({"hours":[],"version":2})"},
        CorruptCase{"hours_not_array", R"({"hours":{},"version":1})"},
        CorruptCase{"short_row", R"({"hours":[[1,2,3,4,5]],"version":1})"},
        CorruptCase{"text_field", R"({"hours":[[1,"2",3,4,5,6]],"version":1})"},
        CorruptCase{"fraction", R"({"hours":[[1,2.5,3,4,5,6]],"version":1})"},
        CorruptCase{"negative_count", R"({"hours":[[1,2,3,-4,5,6]],"version":1})"},
        CorruptCase{"hours_out_of_order", R"({"hours":[[5,1,1,1,0,0],[4,1,1,1,0,0]],"version":1})"},
        CorruptCase{"hour_twice", R"({"hours":[[5,1,1,1,0,0],[5,1,1,1,0,0]],"version":1})"},
        CorruptCase{"wider_than_window", R"({"hours":[[0,1,1,1,0,0],[)" +
                                             std::to_string(EarningsHistory::kKeptHours) +
                                             R"(,1,1,1,0,0]],"version":1})"},
        CorruptCase{"too_many_rows", ManyRows(EarningsHistory::kKeptHours + 1)},
        CorruptCase{"last_not_a_number", R"({"hours":[[5,1,1,1,0,0]],"last":"x","version":1})"},
        CorruptCase{"last_outside_the_newest_hour",
                    R"({"hours":[[5,1,1,1,0,0]],"last":3600,"version":1})"},
        CorruptCase{"last_without_hours", R"({"hours":[],"last":18000,"version":1})"},
        CorruptCase{"deep_nesting", std::string(100000, '[')},
        // Figures no play could reach, which would overflow the sums and the window's test.
        CorruptCase{"lowest_hour", R"({"hours":[[-9223372036854775808,1,1,1,0,0]],"version":1})"},
        CorruptCase{"highest_hour", R"({"hours":[[9223372036854775807,1,1,1,0,0]],"version":1})"},
        CorruptCase{"gold_near_overflow",
                    R"({"hours":[[490000,9223372036854775807,1,1,0,0]],"version":1})"},
        CorruptCase{"exp_at_the_lowest",
                    R"({"hours":[[490000,1,-9223372036854775808,1,0,0]],"version":1})"},
        CorruptCase{"moves_near_overflow",
                    R"({"hours":[[490000,1,1,9223372036854775807,0,0]],"version":1})"},
        CorruptCase{"reports_near_overflow",
                    R"({"hours":[[490000,1,1,1,0,9223372036854775806]],"version":1})"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(EarningsHistoryTest, HugeGainsStopAtTheLargestFigureAFileMayHold) {
    EarningsHistory history;
    for (int event = 0; event < 3; ++event) {
        // The second round would overflow a plain 64-bit sum in both directions, so the limit has
        // to be applied without first computing that sum.
        history.Record(kBase, EarningEvent::kMove, INT64_MAX, INT64_MIN);
        history.Record(kBase + kHour, EarningEvent::kReport, INT64_MAX, INT64_MAX);
    }
    ASSERT_EQ(history.Hours().size(), 2u);
    EXPECT_EQ(history.Hours()[0].gold, EarningsHistory::kMaxFigure);
    EXPECT_EQ(history.Hours()[0].exp, -EarningsHistory::kMaxFigure);
    EXPECT_EQ(history.Hours()[0].moves, 3);
    // The limit holds for a single hour's figure; a total over two hours may reach twice as much.
    EXPECT_EQ(history.Total(kBaseHour, kBaseHour + 2).gold, 2 * EarningsHistory::kMaxFigure);
    // A figure exactly at the limit has to be accepted on reading, or a history could save a file
    // it then refuses.
    EXPECT_EQ(EarningsHistory::FromText(history.ToText()), history) << "and reads back";
}

TEST(EarningsHistoryTest, TheWindowAroundNowDropsHoursFarAheadOrLongPast) {
    // Records one move at each offset in hours from kBase, trims around now, and returns the
    // offsets that are left.
    const auto hoursKept = [](const std::vector<std::int64_t>& recorded, std::int64_t now) {
        EarningsHistory history;
        for (const std::int64_t hours : recorded) {
            history.Record(kBase + hours * kHour, EarningEvent::kMove, 1, 1);
        }
        history.KeepWindowAround(now);
        std::vector<std::int64_t> kept;
        for (const HourEarnings& h : history.Hours()) {
            kept.push_back(h.hour - kBaseHour);
        }
        return kept;
    };
    const std::int64_t ahead = EarningsHistory::kFutureHours;
    // Recording ahead + 1 moves the window forward before it is trimmed, and -800 must outlast
    // that too. The limit itself is kept; one hour beyond it is dropped.
    EXPECT_EQ(hoursKept({-800, -3, 0, ahead, ahead + 1}, kBase),
              (std::vector<std::int64_t>{-800, -3, 0, ahead}));
    // Seen from 837 hours later, hour 0 is 837 hours old and stays, while -3 is 840 hours old and
    // goes.
    EXPECT_EQ(hoursKept({-3, 0}, kBase + 837 * kHour), (std::vector<std::int64_t>{0}));
    // Written under a clock 1000 hours ahead: recording goes on at once.
    EarningsHistory history;
    history.Record(kBase + 1000 * kHour, EarningEvent::kMove, 1, 1);
    // Without this call the newest hour would stay 1000 ahead, and the event at kBase would be
    // dropped as older than the window.
    history.KeepWindowAround(kBase);
    EXPECT_TRUE(history.Hours().empty());
    history.Record(kBase, EarningEvent::kMove, 1, 1);
    EXPECT_EQ(history.At(kBaseHour).moves, 1);
}

TEST(EarningsHistoryTest, EveryCutOfAGoodFileIsRefused) {
    EarningsHistory history;
    for (int i = 0; i < 5; ++i) {
        history.Record(kBase + i * kHour, EarningEvent::kMove, 100 + i, 5);
    }
    const std::string text = history.ToText();
    // Shows that the whole text is good, so the refusals below come from the cuts.
    ASSERT_TRUE(EarningsHistory::FromText(text).has_value());
    // The last byte is the line feed; cutting it still leaves the whole object.
    for (size_t length = 0; length + 1 < text.size(); ++length) {
        EXPECT_FALSE(EarningsHistory::FromText(text.substr(0, length)).has_value()) << length;
    }
}

class EarningsHistoryFileTest : public ::testing::Test {
protected:
    test::ScopedTempHome home_;
    // Declared after home_, because members are initialised in order and this one needs the root.
    std::filesystem::path path_ = EarningsHistoryFile(home_.root(), 10001);
};

TEST_F(EarningsHistoryFileTest, LoadsWhatWasSavedAndTellsMissingFromCorrupt) {
    EarningsHistory history;
    EXPECT_EQ(LoadEarningsHistory(path_, history), HistoryLoad::kMissing);

    history.Record(kBase, EarningEvent::kReport, 70, 3);
    ASSERT_TRUE(SaveEarningsHistory(path_, history));
    EarningsHistory loaded;
    EXPECT_EQ(LoadEarningsHistory(path_, loaded), HistoryLoad::kLoaded);
    EXPECT_EQ(loaded, history);

    // The temporary stream closes at the end of the statement, so the text is on file before the
    // load.
    std::ofstream(path_, std::ios::trunc) << "{\"hours\":[[1,2";
    EXPECT_EQ(LoadEarningsHistory(path_, loaded), HistoryLoad::kCorrupt);
    // loaded held an hour from the load before; a corrupt file must empty it rather than leave old
    // figures behind.
    EXPECT_TRUE(loaded.Hours().empty());

    std::filesystem::remove(path_);
    // The path exists, so the answer must be kCorrupt and not kMissing. The file is removed first,
    // as a directory can't be created over it.
    std::filesystem::create_directory(path_);  // not a file at all
    EXPECT_EQ(LoadEarningsHistory(path_, loaded), HistoryLoad::kCorrupt);
}

TEST_F(EarningsHistoryFileTest, AFileKilledDuringItsSaveIsTheOldOrTheNewOne) {
    // The writer saves histories of 1, 2, 3... busy hours, each a prefix of the next, and is
    // killed at a moment that moves across its saves; whatever it leaves must load whole.
    std::vector<EarningsHistory> versions(1);
    // Gives 301 versions, from the empty history to one of 300 hours.
    for (int i = 0; i < 300; ++i) {
        versions.push_back(versions.back());
        versions.back().Record(kBase + i * kHour, EarningEvent::kMove, 1000 + i, 10);
    }
    // A writer killed before it finishes its first save still leaves this file, so kMissing would
    // be a real failure.
    ASSERT_TRUE(SaveEarningsHistory(path_, versions.front()));
    for (int round = 0; round < 12; ++round) {
        const pid_t writer = fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            // The child stays in this loop until the signal ends it; if it left, it would go on
            // running the tests as a second process.
            for (;;) {
                for (const EarningsHistory& version : versions) {
                    SaveEarningsHistory(path_, version);
                }
            }
        }
        ::usleep(static_cast<useconds_t>(2000 + round * 3000));
        ::kill(writer, SIGKILL);
        // The wait that fills this returns once the writer is gone, so the load below reads a file
        // that nobody is still changing. The delay before the kill grows from 2 to 35 milliseconds
        // over the rounds.
        int status = 0;
        ::waitpid(writer, &status, 0);

        EarningsHistory loaded;
        ASSERT_EQ(LoadEarningsHistory(path_, loaded), HistoryLoad::kLoaded) << round;
        // Loading isn't enough: the content must equal one of the versions, so a mixture of two
        // saves fails here.
        EXPECT_NE(std::find(versions.begin(), versions.end(), loaded), versions.end()) << round;
    }
}

}  // namespace
}  // namespace kelvarin
