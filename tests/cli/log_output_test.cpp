// The program's lines as the journal and a log collector take them: the level prefixes, the
// JSON lines, standard error a line at a time, and the metrics port file.
#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>
#include <stdlib.h>
#include <time.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "cli/log_format.h"
#include "cli/metrics_port_file.h"
#include "cli/stderr_log.h"
#include "scoped_temp_home.h"

namespace kelvarin::cli {
namespace {

// 2025-12-16 01:02:03.456 UTC.
const Clock::TimePoint kAt = Clock::TimePoint{std::chrono::milliseconds{1765846923456}};

// The reader from newCharReader is the caller's to delete, hence the unique_ptr. Parser messages
// are dropped (nullptr), so callers print the line itself when this comes back empty.
std::optional<Json::Value> ParseJson(const std::string& text) {
    Json::Value value;
    const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    if (!reader->parse(text.data(), text.data() + text.size(), &value, nullptr)) {
        return std::nullopt;
    }
    return value;
}

// Local time is UTC here, so that the text stamps can be written down.
class LogOutputTest : public ::testing::Test {
protected:
    // The old value is copied into a string because setenv may invalidate what getenv returned.
    // tzset makes the C library take up the new zone. TearDown undoes both, so that later tests in
    // this process see the zone they started with.
    void SetUp() override {
        if (const char* tz = getenv("TZ")) {
            savedTz_ = tz;
        }
        setenv("TZ", "UTC0", 1);
        tzset();
    }
    void TearDown() override {
        if (savedTz_) {
            setenv("TZ", savedTz_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

    // Empty when TZ was not set at all, which TearDown must tell from a TZ set to an empty text:
    // the first is unset again, the second is written back.
    std::optional<std::string> savedTz_;
};

const LogEvent kMove{LogLevel::kInfo,
                     "【奥拓】换停到【好友111】家，换停收获30金，经验增加2",
                     {{"event", "move"}, {"car", "奥拓"}, {"gold", 30}, {"experience", 2}}};

// The style's second field asks for the journal's priority and the third for the time. With
// neither, the message stands alone. The numbers are syslog severities: 3 error, 4 warning, 5
// notice, 6 info. The account is passed in each case but does not show in a text line.
TEST_F(LogOutputTest, TextLinesCarryTheJournalsPriorityOrTheirTime) {
    const LogStyle text{LogFormat::kText, false, true};
    const LogStyle bare{LogFormat::kText, false, false};
    const LogStyle journal{LogFormat::kText, true, false};
    const struct {
        LogLevel level;
        LogStyle style;
        const char* line;
    } cases[] = {
        {LogLevel::kInfo, text, "[01:02:03] 停车"},
        {LogLevel::kError, text, "[01:02:03] 停车"},
        {LogLevel::kInfo, bare, "停车"},
        {LogLevel::kError, journal, "<3>停车"},
        {LogLevel::kWarning, journal, "<4>停车"},
        {LogLevel::kNotice, journal, "<5>停车"},
        {LogLevel::kInfo, journal, "<6>停车"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatLogLine(LogEvent{c.level, "停车", {}}, c.style, kAt, "10001"), c.line);
    }
}

TEST_F(LogOutputTest, AJsonLineHoldsTimeLevelAccountMessageAndTheEventsFigures) {
    const std::string line =
        FormatLogLine(kMove, LogStyle{LogFormat::kJson, false, true}, kAt, "10001");
    // A collector takes one record per line, so a line feed inside the object would split it into
    // two broken ones.
    EXPECT_EQ(line.find('\n'), std::string::npos);
    const auto json = ParseJson(line);
    ASSERT_TRUE(json) << line;
    // JsonCpp keeps an object's members sorted by name, so this list is alphabetical whatever
    // order they were written in. Comparing all the names also catches a key that should not be
    // there.
    EXPECT_EQ(json->getMemberNames(),
              (std::vector<std::string>{"account", "car", "event", "experience", "gold", "level",
                                        "message", "time"}));
    // 1765846923456 ms is 1765846923 s and 456 ms. The JSON stamp keeps the milliseconds, the date
    // and the Z, where a text line has the time of day alone.
    EXPECT_EQ((*json)["time"].asString(), "2025-12-16T01:02:03.456Z");
    EXPECT_EQ((*json)["level"].asString(), "info");
    EXPECT_EQ((*json)["account"].asString(), "10001");
    EXPECT_EQ((*json)["message"].asString(), kMove.message);
    EXPECT_EQ((*json)["event"].asString(), "move");
    EXPECT_EQ((*json)["car"].asString(), "奥拓");
    // A figure must arrive as a JSON number: "30" in quotes would fail here.
    EXPECT_TRUE((*json)["gold"].isIntegral());
    EXPECT_EQ((*json)["gold"].asInt64(), 30);

    // To the journal, the priority goes before the object.
    const std::string journal = FormatLogLine(LogEvent{LogLevel::kWarning, "x", {}},
                                              LogStyle{LogFormat::kJson, true, false}, kAt, "");
    // Fatal on a mismatch, so that substr(3) below has at least three characters to skip and what
    // follows is the object alone.
    ASSERT_EQ(journal.substr(0, 3), "<4>");
    const auto warning = ParseJson(journal.substr(3));
    ASSERT_TRUE(warning) << journal;
    EXPECT_EQ((*warning)["level"].asString(), "warning");
    EXPECT_FALSE(warning->isMember("account"));  // none chosen yet
}

// A player's name is outside text: it must not break the line, forge another one or take the
// place of the line's own keys.
TEST_F(LogOutputTest, HostileTextStaysInsideItsJsonString) {
    // The message holds a quote, a backslash, a line feed, an escape character and a byte that is
    // not valid UTF-8. The last three fields use keys that the line sets itself, and must lose to
    // them.
    const LogEvent event{LogLevel::kInfo,
                         "a\"b\\c\nd\x1b[31m\xff",
                         {{"friend", "x\"}\n{\"level\":\"error"},
                          {"level", "error"},
                          {"message", "forged"},
                          {"time", "never"}}};
    const std::string line =
        FormatLogLine(event, LogStyle{LogFormat::kJson, false, true}, kAt, "10001");
    EXPECT_EQ(line.find('\n'), std::string::npos);
    const auto json = ParseJson(line);
    ASSERT_TRUE(json) << line;
    EXPECT_EQ((*json)["level"].asString(), "info");
    EXPECT_EQ((*json)["time"].asString(), "2025-12-16T01:02:03.456Z");
    // EF BF BD is U+FFFD in UTF-8. It stands in for the line feed, the escape character and the
    // stray byte, one for one, while the quote and the backslash come back unchanged. The literal
    // is split before the "d" because \xBD would otherwise take it as another hex digit.
    EXPECT_EQ((*json)["message"].asString(),
              "a\"b\\c\xEF\xBF\xBD"
              "d\xEF\xBF\xBD[31m\xEF\xBF\xBD");
    EXPECT_EQ((*json)["friend"].asString(), "x\"}\xEF\xBF\xBD{\"level\":\"error");
}

// Standard error, captured: what the program writes there, in pieces as << writes it.
class StderrLogTest : public LogOutputTest {
protected:
    // As a member it outlives a StderrLog made in a test body, which still writes to it when it is
    // destroyed.
    std::ostringstream sink_;
};

// A line without a mark is an error (<3>), and a mark holds for its own line. The blank line stays
// on a terminal but is left out for the journal, where it would be an empty record.
TEST_F(StderrLogTest, EachLineGoesOutWholeWithItsLevel) {
    const struct {
        const char* name;
        LogStyle style;
        const char* out;
    } cases[] = {
        {"terminal", LogStyle{LogFormat::kText, false, true},
         "kelvarin-cli: no account\n\nusage: kelvarin-cli\nmetrics on :9347\n已登录 10001\n"},
        {"journal", LogStyle{LogFormat::kText, true, false},
         "<3>kelvarin-cli: no account\n<3>usage: kelvarin-cli\n<6>metrics on :9347\n"
         "<6>已登录 10001\n"},
    };
    for (const auto& c : cases) {
        std::ostringstream sink;
        {
            StderrLog log(sink, c.style);
            sink << "kelvarin-cli: "
                 << "no account" << '\n'
                 << "\nusage: kelvarin-cli\n";
            sink << LevelMark(LogLevel::kInfo) << "metrics on :" << 9347 << std::endl;
            // The flush comes in the middle of a line. The text must still come out as one line
            // with one prefix, ended by the line feed that follows.
            sink << LevelMark(LogLevel::kInfo) << "已登录 " << 10001 << std::flush;
            sink << '\n';
        }
        EXPECT_EQ(sink.str(), c.out) << c.name;
    }
}

TEST_F(StderrLogTest, JsonLinesTakeTheMarksLevelTheAccountAndTheClock) {
    // Now is fixed so that the stamps can be compared exactly. Nothing here sleeps: WaitUntil asks
    // its predicate once and returns the answer.
    struct FixedClock final : Clock {
        TimePoint Now() const override { return kAt; }
        void SleepFor(Duration) override {}
        bool WaitUntil(std::condition_variable&, std::unique_lock<std::mutex>&, TimePoint,
                       const std::function<bool()>& done) override {
            return done();
        }
    } clock;
    // Declared after the clock, so it is destroyed first and its pointer to the clock stays valid
    // to the end.
    StderrLog log(sink_, LogStyle{LogFormat::kText, false, true});
    sink_ << "before the options\n";
    log.SetStyle(LogStyle{LogFormat::kJson, false, true});
    log.SetClock(&clock);
    log.SetAccount("20001");
    // The notice mark covers the first line, and the next falls back to error. "<9>" is no level,
    // so it stays in the message as plain text.
    sink_ << LevelMark(LogLevel::kNotice) << "an update is offered\n"
          << "a person is needed\n\n"
          << "<9>not a level\n";

    std::istringstream lines(sink_.str());
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, "before the options");
    const std::pair<const char*, const char*> expected[] = {
        {"notice", "an update is offered"},
        {"error", "a person is needed"},
        {"error", "<9>not a level"},
    };
    for (const auto& [level, message] : expected) {
        ASSERT_TRUE(std::getline(lines, line)) << message;
        const auto json = ParseJson(line);
        ASSERT_TRUE(json) << line;
        EXPECT_EQ((*json)["level"].asString(), level);
        EXPECT_EQ((*json)["message"].asString(), message);
        EXPECT_EQ((*json)["account"].asString(), "20001");
        EXPECT_EQ((*json)["time"].asString(), "2025-12-16T01:02:03.456Z");
    }
    // Three records were read for four line ends after the style changed, so a further one could
    // only come from the empty line.
    EXPECT_FALSE(std::getline(lines, line)) << "no record for the empty line: " << line;
}

TEST_F(StderrLogTest, AnUnfinishedLineGoesOutAtTheEndAndTheStreamIsGivenBack) {
    // ostringstream has an rdbuf of its own that returns its string buffer whatever is installed.
    // Through the ostream base, rdbuf shows the buffer really in use.
    std::ostream& stream = sink_;
    std::streambuf* const own = stream.rdbuf();
    {
        StderrLog log(stream, LogStyle{LogFormat::kText, true, false});
        EXPECT_NE(stream.rdbuf(), own);
        stream << "stopped half-way";
    }
    // The destructor puts the stream's own buffer back and ends the unfinished line with a line
    // feed, so that a last message without one is still a whole record.
    EXPECT_EQ(stream.rdbuf(), own);
    EXPECT_EQ(sink_.str(), "<3>stopped half-way\n");
}

TEST(MetricsPortFile, HoldsThePortAsOneLineAndReplacesAnOldOne) {
    test::ScopedTempHome home;
    const auto file = home.root() / "metrics.port";
    // The temporary stream is closed at the end of the statement, so the old text is in the file
    // before the new write. Being longer, it would leave a tail behind if the file were not
    // replaced as a whole.
    std::ofstream(file) << "a stale port from the last run, longer than the new one\n";
    std::string error;
    ASSERT_TRUE(WriteMetricsPortFile(file, 40123, error)) << error;
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "40123\n");

    // The parent folder does not exist. The write must fail rather than create it, and the error
    // must name the path.
    const auto nowhere = home.root() / "no such folder" / "metrics.port";
    EXPECT_FALSE(WriteMetricsPortFile(nowhere, 40123, error));
    EXPECT_NE(error.find(nowhere.string()), std::string::npos) << error;
}

}  // namespace
}  // namespace kelvarin::cli
