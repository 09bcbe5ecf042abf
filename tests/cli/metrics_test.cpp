// The metrics page, the health answer and the server that serves both.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cli/metrics_server.h"
#include "cli/metrics_text.h"

namespace kelvarin::cli {
namespace {

using std::chrono::minutes;
using std::chrono::seconds;

const Clock::TimePoint kStart{seconds{1'700'000'000}};

bool IsName(std::string_view name) {
    return name.starts_with("kelvarin_") &&
           name.find_first_not_of("abcdefghijklmnopqrstuvwxyz_") == std::string_view::npos;
}

// `a="x",b="y"`: each name lower-case, each value plain (no quote or backslash to escape).
bool IsLabels(std::string_view labels) {
    while (!labels.empty()) {
        const size_t equals = labels.find("=\"");
        const size_t close = labels.find('"', equals + 2);
        if (equals == std::string_view::npos || close == std::string_view::npos ||
            labels.substr(0, equals).find_first_not_of("abcdefghijklmnopqrstuvwxyz") !=
                std::string_view::npos ||
            labels.substr(equals + 2, close - equals - 2).find('\\') != std::string_view::npos) {
            return false;
        }
        labels.remove_prefix(close + 1);
        if (!labels.empty()) {
            if (labels.front() != ',') {
                return false;
            }
            labels.remove_prefix(1);
        }
    }
    return true;
}

bool IsValue(const std::string& value) {
    if (value == "NaN") {
        return true;
    }
    char* end = nullptr;
    std::strtod(value.c_str(), &end);
    return !value.empty() && end == value.c_str() + value.size();
}

// The samples of an exposition by series ("name{labels}"), after checking that every line
// is a comment of the format or a sample of the account, of a family whose HELP and TYPE
// came before it.
std::map<std::string, std::string> Samples(const std::string& text) {
    std::map<std::string, std::string> samples;
    std::map<std::string, std::string> types;
    std::string helped;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("# HELP ")) {
            helped = line.substr(7, line.find(' ', 7) - 7);
            EXPECT_TRUE(IsName(helped) && line.size() > 8 + helped.size()) << line;
            continue;
        }
        if (line.starts_with("# TYPE ")) {
            const std::string name = line.substr(7, line.find(' ', 7) - 7);
            const std::string type = line.substr(std::min(line.size(), 8 + name.size()));
            EXPECT_EQ(name, helped) << "TYPE without its HELP: " << line;
            EXPECT_TRUE(type == "counter" || type == "gauge") << line;
            EXPECT_FALSE(types.count(name)) << "family twice: " << line;
            types[name] = type;
            continue;
        }
        const size_t open = line.find('{');
        const size_t close = line.find("} ");
        const std::string account = "account=\"10001\"";
        if (open == std::string::npos || close == std::string::npos || close < open) {
            ADD_FAILURE() << "not a line of the format: " << line;
            continue;
        }
        const std::string name = line.substr(0, open);
        const std::string labels = line.substr(open + 1, close - open - 1);
        const std::string value = line.substr(close + 2);
        EXPECT_TRUE(IsName(name)) << line;
        EXPECT_TRUE(labels.starts_with(account) && IsLabels(labels)) << line;
        EXPECT_TRUE(IsValue(value)) << line;
        EXPECT_TRUE(types.count(name)) << "sample before its TYPE: " << line;
        EXPECT_EQ(name.ends_with("_total"), types[name] == "counter") << line;
        const std::string series = line.substr(0, close + 1);
        EXPECT_FALSE(samples.count(series)) << "series twice: " << line;
        samples[series] = value;
    }
    EXPECT_TRUE(text.ends_with("\n"));
    return samples;
}

std::string Series(const std::string& name, const std::string& labels = {}) {
    return name + "{account=\"10001\"" + (labels.empty() ? "" : "," + labels) + "}";
}

EngineFigures PlayingFigures() {
    EngineFigures figures;
    figures.state = EngineState::kPlaying;
    figures.running = true;
    figures.startedAt = kStart;
    figures.lastGoodAnswer = kStart + minutes{50};
    figures.callsOk = 270;
    figures.callsTransport = 3;
    figures.errorsByCode = {{-3, 2}, {100, 1}};
    figures.moves = 11;
    figures.tickets = 2;
    figures.reports = 1;
    figures.goldGained = 84349;
    figures.experienceGained = 420;
    figures.renewals = 1;
    figures.carsEarning = 4;
    figures.carSeconds = 5 * 3600.0;
    figures.earningCarSeconds = 4.5 * 3600.0;
    figures.queueLength = 13;
    return figures;
}

TEST(MetricsText, EveryFigureIsASeriesOfTheAccount) {
    const auto samples = Samples(MetricsText(10001, PlayingFigures(), kStart + minutes{52}));
    const std::map<std::string, std::string> expected = {
        {Series("kelvarin_up"), "1"},
        {Series("kelvarin_state", "state=\"playing\""), "1"},
        {Series("kelvarin_state", "state=\"paused\""), "0"},
        {Series("kelvarin_state", "state=\"renewing\""), "0"},
        {Series("kelvarin_state", "state=\"signing_in\""), "0"},
        {Series("kelvarin_state", "state=\"waiting_for_person\""), "0"},
        {Series("kelvarin_state", "state=\"stopped\""), "0"},
        {Series("kelvarin_waiting_for_person"), "0"},
        {Series("kelvarin_cars_earning"), "4"},
        {Series("kelvarin_utilization_ratio"), "0.9"},
        {Series("kelvarin_game_calls_total", "result=\"ok\""), "270"},
        {Series("kelvarin_game_calls_total", "result=\"error\",code=\"-3\""), "2"},
        {Series("kelvarin_game_calls_total", "result=\"error\",code=\"100\""), "1"},
        {Series("kelvarin_game_calls_total", "result=\"transport\""), "3"},
        {Series("kelvarin_moves_total"), "11"},
        {Series("kelvarin_tickets_total"), "2"},
        {Series("kelvarin_reports_total"), "1"},
        {Series("kelvarin_gold_gained_total"), "84349"},
        {Series("kelvarin_experience_gained_total"), "420"},
        {Series("kelvarin_session_renewals_total"), "1"},
        {Series("kelvarin_seconds_since_good_answer"), "120"},
        {Series("kelvarin_engine_queue_length"), "13"},
    };
    EXPECT_EQ(samples, expected);
}

TEST(MetricsText, CodesBeyondTheKeptOnesAndUnknownFiguresKeepTheFormat) {
    EngineFigures figures;
    figures.startedAt = kStart;
    figures.state = EngineState::kWaitingForPerson;
    figures.personNeededFor = "the answer to the captcha in the folder";
    figures.errorsOtherCodes = 5;
    figures.errorsUnreadable = 2;
    const std::string text = MetricsText(10001, figures, kStart + seconds{90});
    const auto samples = Samples(text);
    EXPECT_EQ(samples.at(Series("kelvarin_utilization_ratio")), "NaN");
    EXPECT_EQ(samples.at(Series("kelvarin_waiting_for_person")), "1");
    EXPECT_EQ(samples.at(Series("kelvarin_state", "state=\"waiting_for_person\"")), "1");
    EXPECT_EQ(samples.at(Series("kelvarin_up")), "0");
    EXPECT_EQ(samples.at(Series("kelvarin_game_calls_total", "result=\"error\",code=\"other\"")),
              "5");
    EXPECT_EQ(
        samples.at(Series("kelvarin_game_calls_total", "result=\"error\",code=\"unreadable\"")),
        "2");
    EXPECT_EQ(samples.at(Series("kelvarin_seconds_since_good_answer")), "90");
    // What a person is needed for is the health answer's business, not a label.
    EXPECT_EQ(text.find("in the folder"), std::string::npos);
}

TEST(Health, AnswersByStateAndHowLongTheGameWentWithoutAGoodAnswer) {
    struct Case {
        EngineState state;
        std::optional<minutes> lastGood;    // after the start
        std::optional<minutes> unanswered;  // the first call without a good answer since
        minutes now;                        // after the start
        int status;
        const char* reason;
    };
    const Case cases[] = {
        // Calls that go unanswered for half an hour make it unhealthy.
        {EngineState::kPlaying, minutes{10}, minutes{11}, minutes{40}, 200, "playing"},
        {EngineState::kPlaying, minutes{10}, minutes{11}, minutes{41}, 503,
         "no good answer from the game for 31 minutes (playing)"},
        {EngineState::kPlaying, std::nullopt, minutes{0}, minutes{29}, 200, "playing"},
        {EngineState::kPlaying, std::nullopt, minutes{0}, minutes{31}, 503,
         "no good answer from the game for 31 minutes (playing)"},
        // An engine that has nothing to ask rests an hour and more; two hours without a call
        // are not rest.
        {EngineState::kPlaying, minutes{10}, std::nullopt, minutes{70}, 200, "playing"},
        {EngineState::kPlaying, minutes{10}, std::nullopt, minutes{129}, 200, "playing"},
        {EngineState::kPlaying, minutes{10}, std::nullopt, minutes{130}, 503,
         "no good answer from the game for 120 minutes (playing)"},
        {EngineState::kSigningIn, std::nullopt, minutes{1}, minutes{5}, 200, "signing in"},
        {EngineState::kSigningIn, std::nullopt, minutes{1}, minutes{45}, 503,
         "no good answer from the game for 45 minutes (signing_in)"},
        {EngineState::kRenewing, minutes{100}, minutes{101}, minutes{110}, 200,
         "signing in again: the platform's login ended"},
        {EngineState::kRenewing, minutes{100}, minutes{101}, minutes{200}, 503,
         "no good answer from the game for 100 minutes (renewing)"},
        // A pause makes no calls: it stays healthy however long it lasts.
        {EngineState::kPaused, minutes{10}, minutes{11}, minutes{600}, 200, "paused by the user"},
        {EngineState::kWaitingForPerson, minutes{10}, std::nullopt, minutes{11}, 503,
         "waiting for a person: signing in again needs a captcha or a password"},
        {EngineState::kStopped, minutes{10}, std::nullopt, minutes{11}, 503, "stopped"},
    };
    for (const Case& c : cases) {
        EngineFigures figures;
        figures.state = c.state;
        figures.startedAt = kStart;
        if (c.lastGood) {
            figures.lastGoodAnswer = kStart + *c.lastGood;
        }
        if (c.unanswered) {
            figures.unansweredSince = kStart + *c.unanswered;
        }
        const Health health = HealthOf(figures, kStart + c.now);
        EXPECT_EQ(health.status, c.status) << EngineStateName(c.state) << " " << c.now.count();
        EXPECT_EQ(health.reason, c.reason);
    }
    EngineFigures waiting;
    waiting.state = EngineState::kWaitingForPerson;
    waiting.personNeededFor = "a captcha to sign in";
    EXPECT_EQ(HealthOf(waiting, kStart).reason, "waiting for a person: a captcha to sign in");
}

class MetricsServerTest : public ::testing::Test {
protected:
    std::unique_ptr<MetricsServer> BindAt(const std::string& host, std::uint16_t port,
                                          std::string& error) {
        return MetricsServer::Bind(ListenAddress{host, port}, 10001, counters_, error);
    }

    static std::uint16_t PortOf(const std::string& url) {
        return static_cast<std::uint16_t>(std::stoi(url.substr(url.rfind(':') + 1)));
    }

    VirtualClock clock_{kStart};
    EngineCounters counters_{clock_};
};

TEST_F(MetricsServerTest, ServesMetricsAndHealthToGetOnly) {
    std::string error;
    auto server = BindAt("127.0.0.1", 0, error);
    ASSERT_TRUE(server) << error;
    server->Start();
    httplib::Client client("127.0.0.1", PortOf(server->Url()));

    counters_.Publish(EngineState::kPlaying, true, 0, 7, 3, 2);
    counters_.CountCall(CallResult::kOk);
    auto metrics = client.Get("/metrics");
    ASSERT_TRUE(metrics);
    EXPECT_EQ(metrics->status, 200);
    EXPECT_EQ(metrics->get_header_value("Content-Type"),
              "text/plain; version=0.0.4; charset=utf-8");
    const auto samples = Samples(metrics->body);
    EXPECT_EQ(samples.at(Series("kelvarin_engine_queue_length")), "7");
    EXPECT_EQ(samples.at(Series("kelvarin_game_calls_total", "result=\"ok\"")), "1");

    auto health = client.Get("/healthz");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
    EXPECT_EQ(health->body, "playing\n");
    counters_.PersonNeeded("a captcha to sign in");
    health = client.Get("/healthz");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 503);
    EXPECT_EQ(health->body, "waiting for a person: a captcha to sign in\n");

    auto posted = client.Post("/metrics", "x=1", "application/x-www-form-urlencoded");
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->status, 405);
    EXPECT_EQ(posted->get_header_value("Allow"), "GET, HEAD");
    auto deleted = client.Delete("/healthz");
    ASSERT_TRUE(deleted);
    EXPECT_EQ(deleted->status, 405);
    auto elsewhere = client.Get("/");
    ASSERT_TRUE(elsewhere);
    EXPECT_EQ(elsewhere->status, 404);

    // Clients at once are all answered, by the few workers in turn.
    std::vector<std::thread> clients;
    std::atomic<int> answered{0};
    for (int i = 0; i < 6; ++i) {
        clients.emplace_back([&] {
            httplib::Client one("127.0.0.1", PortOf(server->Url()));
            if (auto got = one.Get("/metrics"); got && got->status == 200) {
                ++answered;
            }
        });
    }
    for (auto& thread : clients) {
        thread.join();
    }
    EXPECT_EQ(answered, 6);
    server->Stop();
    EXPECT_FALSE(httplib::Client("127.0.0.1", PortOf(server->Url())).Get("/healthz"));
}

TEST_F(MetricsServerTest, AnAddressThatCannotBeServedIsRefusedBeforeAnythingStarts) {
    std::string error;
    auto first = BindAt("127.0.0.1", 0, error);
    ASSERT_TRUE(first) << error;
    const std::uint16_t taken = PortOf(first->Url());
    // Not started: a bound port is in use already.
    const std::pair<std::pair<const char*, std::uint16_t>, const char*> cases[] = {
        {{"127.0.0.1", taken}, "Address already in use"},
        {{"0.0.0.0", taken}, "Address already in use"},
        {{"192.0.2.1", 9347}, "Cannot assign requested address"},  // no address of this machine
    };
    for (const auto& [where, why] : cases) {
        std::string refused;
        EXPECT_FALSE(BindAt(where.first, where.second, refused)) << where.first;
        EXPECT_NE(refused.find("cannot serve metrics on "), std::string::npos) << refused;
        EXPECT_NE(refused.find(why), std::string::npos) << refused;
    }
    // IPv6 loopback, where the machine has it.
    auto six = BindAt("::1", 0, error);
    if (six) {
        EXPECT_EQ(six->Url().rfind("http://[::1]:", 0), 0u) << six->Url();
    }
}

// A client that connects and says nothing holds a worker only until the read times out; the
// stop does not wait for it beyond that.
TEST_F(MetricsServerTest, StopsWhileAClientSaysNothing) {
    std::string error;
    auto server = BindAt("127.0.0.1", 0, error);
    ASSERT_TRUE(server) << error;
    server->Start();
    const int idle = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(PortOf(server->Url()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(idle, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    httplib::Client client("127.0.0.1", PortOf(server->Url()));
    EXPECT_TRUE(client.Get("/healthz"));
    server->Stop();
    ::close(idle);
}

}  // namespace
}  // namespace kelvarin::cli
