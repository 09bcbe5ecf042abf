// The --stats tables and the test for the journal's stream.
#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <utime.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/journal_stream.h"
#include "cli/stats_table.h"
#include "scoped_temp_home.h"

namespace kelvarin::cli {
namespace {

// Local time is UTC+8 for these tests, as the game's players keep it: local days then start
// at 16:00 UTC, which a table cut on whole UTC days would get wrong.
class StatsTableTest : public ::testing::Test {
protected:
    // Copies the old value, because the text getenv points to may change with the setenv below.
    void SetUp() override {
        if (const char* tz = getenv("TZ")) {
            savedTz_ = tz;
        }
        // POSIX counts the offset from local time to UTC, so the sign is reversed: -8 means eight
        // hours ahead.
        setenv("TZ", "CST-8", 1);  // POSIX form: needs no time zone files
        tzset();
    }
    // Puts the zone back for the tests that run later in this process; tzset makes the time
    // functions take it up.
    void TearDown() override {
        if (savedTz_) {
            setenv("TZ", savedTz_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

    // Splits at line ends and drops them. Blank lines stay as empty strings, while a final line
    // end adds no extra one, so the counts below are of printed lines.
    static std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    // Empty when TZ was not set at all, in which case TearDown() removes it again instead of
    // setting it to nothing.
    std::optional<std::string> savedTz_;
};

// 2025-12-16 00:00 in UTC+8.
constexpr std::int64_t kMidnight = 1765814400;

TEST_F(StatsTableTest, SumsLocalDaysAndListsEveryHourOfTheLastDay) {
    EarningsHistory history;
    // 15:59 UTC, while the other three fall between 16:01 and 19:01 UTC of the same date: whole
    // UTC days would put all four together.
    history.Record(kMidnight - 60, EarningEvent::kMove, 1000, 10);  // 23:59 the day before
    history.Record(kMidnight + 60, EarningEvent::kMove, 200, 2);
    history.Record(kMidnight + 3 * 3600, EarningEvent::kTicket, 30, 3);
    history.Record(kMidnight + 3 * 3600 + 5, EarningEvent::kReport, 4, 4);
    const auto lines = Lines(StatsTable(history, kMidnight + 3 * 3600 + 100));

    // Skips the title and the header. The 16th has 200 + 30 + 4 = 234 gold and 2 + 3 + 4 = 9 in
    // the next column; then come the counts of events.
    const std::vector<std::string> days(lines.begin() + 2, lines.begin() + 5);
    EXPECT_EQ(days, (std::vector<std::string>{
                        "2025-12-15                 1000           10      1        0        0",
                        "2025-12-16                  234            9      1        1        1",
                        "total                      1234           19      2        1        1",
                    }));
    // Then a blank line, the title, the header and 24 hours ending with the current one.
    ASSERT_EQ(lines.size(), 5u + 3u + 24u);
    // The hours begin at index 8, after five lines of days and three between. 24 hours ending at
    // 03:00 start at 04:00 the day before, so 23:00 is at 8 + 19 = 27.
    EXPECT_EQ(lines[8].substr(0, 11), "12-15 04:00");
    EXPECT_EQ(lines[27], "12-15 23:00                1000           10      1        0        0");
    EXPECT_EQ(lines[28], "12-16 00:00                 200            2      1        0        0");
    EXPECT_EQ(lines.back(),
              "12-16 03:00                  34            7      0        1        1");
}

// One line per account file, in number order, each from its own history; a missing or
// damaged history, or a file of no account, spoils no other line.
TEST_F(StatsTableTest, AllAccountsShowTodaysGoldAndMovesAndTheLastActivity) {
    test::ScopedTempHome home;
    const auto& folder = home.root();
    // Out of order on purpose, with two names that are no account number and must give no line.
    for (const char* name : {"10002.dat", "10001.dat", "20001.dat", "10003.dat", "10004.dat",
                             "appconfig.dat", "notes.txt"}) {
        std::ofstream(folder / name) << "{}";
    }
    const std::int64_t now = kMidnight + 9 * 3600;  // 09:00
    EarningsHistory first;
    // Yesterday's 5000 stays out of today's 200 + 300 + 40 = 540 gold; the ticket adds gold but no
    // move, leaving 2 moves.
    first.Record(kMidnight - 600, EarningEvent::kMove, 5000, 50);  // yesterday
    first.Record(kMidnight + 60, EarningEvent::kMove, 200, 2);
    first.Record(kMidnight + 5 * 3600, EarningEvent::kMove, 300, 3);
    first.Record(kMidnight + 5 * 3600 + 60, EarningEvent::kTicket, 40, 4);
    ASSERT_TRUE(SaveEarningsHistory(EarningsHistoryFile(folder, 10001), first));
    // Written later than the ticket it records, as a save after a slow disk or a copy: the
    // file's time is not the activity's.
    const std::string firstFile = EarningsHistoryFile(folder, 10001).string();
    // 05:02:05, against 05:01:00 for the ticket. The table must show the latter.
    const utimbuf written{static_cast<time_t>(kMidnight + 5 * 3600 + 125),
                          static_cast<time_t>(kMidnight + 5 * 3600 + 125)};
    ASSERT_EQ(::utime(firstFile.c_str(), &written), 0);
    EarningsHistory second;
    // 22:00:07 the evening before: it gives no gold today but is still the last activity.
    second.Record(kMidnight - 7200 + 7, EarningEvent::kMove, 900, 9);  // only yesterday
    ASSERT_TRUE(SaveEarningsHistory(EarningsHistoryFile(folder, 10002), second));
    std::ofstream(EarningsHistoryFile(folder, 10003)) << "not a history";
    // Written by a version that kept no time of the latest event: the file's time stands in.
    const std::string older = EarningsHistoryFile(folder, 20001).string();
    // The first number is the hour since 1970: 490505 * 3600 = 1765818000, one hour past
    // kMidnight. So the 70 gold and one move count for today.
    std::ofstream(older) << R"({"hours":[[490505,70,7,1,0,0]],"version":1})"
                         << "\n";
    const utimbuf olderWritten{static_cast<time_t>(kMidnight + 3600 + 9),
                               static_cast<time_t>(kMidnight + 3600 + 9)};
    ASSERT_EQ(::utime(older.c_str(), &olderWritten), 0);

    const auto lines = Lines(AllAccountsTable(folder, now));
    // The header and five accounts.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "account          gold today  moves today  last activity");
    EXPECT_EQ(lines[1], "10001                   540            2  2025-12-16 05:01:00");
    EXPECT_EQ(lines[2], "10002                     0            0  2025-12-15 22:00:07");
    // Damaged and absent histories both show zeros; the last column alone tells them apart.
    EXPECT_EQ(lines[3], "10003                     0            0  damaged earnings file");
    EXPECT_EQ(lines[4], "10004                     0            0  never");
    EXPECT_EQ(lines[5], "20001                    70            1  2025-12-16 01:00:09");

    // The same lines for scripts, with the last activity in UTC.
    const std::string text = AllAccountsJson(folder, now);
    Json::Value json;
    const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    // Must succeed before the rows are indexed below.
    ASSERT_TRUE(reader->parse(text.data(), text.data() + text.size(), &json, nullptr)) << text;
    ASSERT_TRUE(json.isArray());
    ASSERT_EQ(json.size(), 5u);
    // Joins a row's fields into one string to compare at once, keeping a null activity distinct
    // from a text.
    const auto row = [&](Json::ArrayIndex i) {
        const Json::Value& r = json[i];
        return r["account"].asString() + " " + std::to_string(r["gold_today"].asInt64()) + " " +
               std::to_string(r["moves_today"].asInt64()) + " " +
               (r["last_activity"].isNull() ? "null" : r["last_activity"].asString()) + " " +
               (r["earnings_file_damaged"].asBool() ? "damaged" : "whole");
    };
    // 05:01 on the 16th here is 21:01 on the 15th in UTC. Only the printed time changes: today is
    // still the local day, or these 540 gold, all earned before 00:00 UTC, would be missing.
    EXPECT_EQ(row(0), "10001 540 2 2025-12-15T21:01:00Z whole");
    EXPECT_EQ(row(1), "10002 0 0 2025-12-15T14:00:07Z whole");
    // Null here and in the next row; the flag says which history could not be read.
    EXPECT_EQ(row(2), "10003 0 0 null damaged");
    EXPECT_EQ(row(3), "10004 0 0 null whole");
    EXPECT_EQ(row(4), "20001 70 1 2025-12-15T17:00:09Z whole");
}

TEST_F(StatsTableTest, AnEmptyHistoryShowsZeros) {
    const auto lines = Lines(StatsTable(EarningsHistory{}, kMidnight));
    EXPECT_EQ(lines[2], "total                         0            0      0        0        0");
    // With no days to list, the first table is title, header and total. The 24 hours are printed
    // all the same.
    EXPECT_EQ(lines.size(), 3u + 3u + 24u);
}

// Each Record() brings the largest 64-bit value, so a plain sum of any two would overflow.
TEST_F(StatsTableTest, HugeFiguresShowNoNegativeOrWrappedSum) {
    EarningsHistory history;
    for (int hour = 0; hour < 3; ++hour) {
        for (int event = 0; event < 2; ++event) {
            history.Record(kMidnight + hour * 3600, static_cast<EarningEvent>(event), INT64_MAX,
                           INT64_MAX);
        }
    }
    const auto lines = Lines(StatsTable(history, kMidnight + 3 * 3600));
    for (const std::string& line : lines) {
        // Looks for a minus sign from column 16 on, past the hyphens of dates such as "2025-12-16"
        // or "12-16 03:00".
        EXPECT_EQ(line.find('-', 16), std::string::npos) << line;
    }
    // The sum is held to 1000000000000000 for each of the three hours, though each took two
    // events. The counts are not affected: three of each kind.
    EXPECT_EQ(lines[3],
              "total            3000000000000000 3000000000000000      3        3        0");
}

struct JournalCase {
    // Becomes part of the test's name, where GoogleTest takes only letters, digits and
    // underscores.
    const char* name;
    // The variable's value from the file's device and inode; nothing: unset.
    std::optional<std::string> (*value)(const struct stat&);
    // What IsJournalStream() must answer for the open file.
    bool journal;
};

// GoogleTest finds this by the argument's namespace and prints the case's name instead of its raw
// bytes.
void PrintTo(const JournalCase& c, std::ostream* out) {
    *out << c.name;
}

class JournalStreamTest : public ::testing::TestWithParam<JournalCase> {};

TEST_P(JournalStreamTest, MatchesOnlyTheDescriptorItNames) {
    char path[] = "/tmp/kelvarin-journal-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // The open descriptor keeps the file, with its device and inode, until close; no path is left
    // behind even if a later check ends the test.
    unlink(path);
    struct stat info {};
    ASSERT_EQ(fstat(fd, &info), 0);
    std::optional<std::string> saved;
    if (const char* value = getenv("JOURNAL_STREAM")) {
        saved = value;
    }
    // Worked out only now, as the device and inode are not known until the file exists.
    const auto value = GetParam().value(info);
    if (value) {
        setenv("JOURNAL_STREAM", value->c_str(), 1);
    } else {
        unsetenv("JOURNAL_STREAM");
    }
    // EXPECT and not ASSERT, so that a mismatch still reaches the restoring of the variable and
    // the close below.
    EXPECT_EQ(IsJournalStream(fd), GetParam().journal);
    if (saved) {
        setenv("JOURNAL_STREAM", saved->c_str(), 1);
    } else {
        unsetenv("JOURNAL_STREAM");
    }
    close(fd);
}

// The form systemd gives JOURNAL_STREAM: device, colon, inode, in decimal. Device 66 and inode
// 1234 give "66:1234", or "66:1235" with a shift of 1.
std::string DevIno(const struct stat& s, long long inodeShift = 0) {
    return std::to_string(static_cast<unsigned long long>(s.st_dev)) + ":" +
           std::to_string(static_cast<long long>(s.st_ino) + inodeShift);
}

INSTANTIATE_TEST_SUITE_P(
    Values, JournalStreamTest,
    ::testing::Values(JournalCase{"unset",
                                  [](const struct stat&) -> std::optional<std::string> {
                                      // No value, so the variable is removed; the case "empty"
                                      // below sets it to an empty text instead.
                                      return {};
                                  },
                                  false},
                      JournalCase{"this_file",
                                  [](const struct stat& s) -> std::optional<std::string> {
                                      return DevIno(s);
                                  },
                                  true},
                      JournalCase{"another_inode",
                                  [](const struct stat& s) -> std::optional<std::string> {
                                      // The right device is not enough: the inode must match too.
                                      return DevIno(s, 1);
                                  },
                                  false},
                      JournalCase{"trailing_text",
                                  [](const struct stat& s) -> std::optional<std::string> {
                                      // Both numbers are right here, so a parser that stopped at
                                      // the first non-digit would wrongly say yes.
                                      return DevIno(s) + "x";
                                  },
                                  false},
                      JournalCase{
                          "empty",
                          [](const struct stat&) -> std::optional<std::string> { return ""; },
                          false},
                      JournalCase{"no_colon",
                                  [](const struct stat& s) -> std::optional<std::string> {
                                      // The right inode, but with no device before it.
                                      return std::to_string(
                                          static_cast<unsigned long long>(s.st_ino));
                                  },
                                  false}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace kelvarin::cli
