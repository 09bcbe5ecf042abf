// The metrics page, the health answer and the server that serves both.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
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

// The instant from which the tests count their minutes. The fixture's virtual clock starts here
// too.
const Clock::TimePoint kStart{seconds{1'700'000'000}};

// Stricter than the exposition format, which also allows digits, capitals and colons: a family of
// this program has the prefix and lower-case words.
bool IsName(std::string_view name) {
    return name.starts_with("kelvarin_") &&
           name.find_first_not_of("abcdefghijklmnopqrstuvwxyz_") == std::string_view::npos;
}

// `a="x",b="y"`: each name lower-case, each value plain (no quote or backslash to escape).
bool IsLabels(std::string_view labels) {
    while (!labels.empty()) {
        // In `state="playing"` equals is 5 and close is 14, so the value is the 7 characters from
        // 7. When `="` is missing, equals + 2 wraps round to 1, which is harmless: the test below
        // rejects npos before either position is used for a substr.
        const size_t equals = labels.find("=\"");
        const size_t close = labels.find('"', equals + 2);
        if (equals == std::string_view::npos || close == std::string_view::npos ||
            labels.substr(0, equals).find_first_not_of("abcdefghijklmnopqrstuvwxyz") !=
                std::string_view::npos ||
            labels.substr(equals + 2, close - equals - 2).find('\\') != std::string_view::npos) {
            return false;
        }
        // Drops the pair with its closing quote. What is left must be nothing or begin with a
        // comma, so `a="x"b="y"` is refused.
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
    // strtod must use up the whole text, so "12x" fails. The test for empty is needed because
    // strtod stops at the start of an empty text, which is its end as well.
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
    // The family of the latest HELP line. A TYPE line must name the same one, which holds the two
    // together in that order.
    std::string helped;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("# HELP ")) {
            helped = line.substr(7, line.find(' ', 7) - 7);
            // 8 is the length of "# HELP " plus the space after the name, so a longer line has
            // some help text. For kelvarin_up that means more than 19 characters.
            EXPECT_TRUE(IsName(helped) && line.size() > 8 + helped.size()) << line;
            continue;
        }
        if (line.starts_with("# TYPE ")) {
            const std::string name = line.substr(7, line.find(' ', 7) - 7);
            // min keeps the offset inside the line: with no type after the name, substr would
            // throw. Instead the type comes out empty and the check below reports the line.
            const std::string type = line.substr(std::min(line.size(), 8 + name.size()));
            EXPECT_EQ(name, helped) << "TYPE without its HELP: " << line;
            EXPECT_TRUE(type == "counter" || type == "gauge") << line;
            EXPECT_FALSE(types.count(name)) << "family twice: " << line;
            types[name] = type;
            continue;
        }
        // A sample without braces counts as an error, since each series must carry the account. A
        // blank line ends up here as well.
        const size_t open = line.find('{');
        const size_t close = line.find("} ");
        const std::string account = "account=\"10001\"";
        // Skips the line, because the cuts below need open before close and both found.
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
        // Looked up with count before the next line's types[name], which adds an empty type for a
        // family not seen yet and would hide that it was missing.
        EXPECT_TRUE(types.count(name)) << "sample before its TYPE: " << line;
        // Holds in both directions: a counter must end in _total, and a gauge must not.
        EXPECT_EQ(name.ends_with("_total"), types[name] == "counter") << line;
        // The key runs up to and including the closing brace, the same text that Series builds.
        const std::string series = line.substr(0, close + 1);
        EXPECT_FALSE(samples.count(series)) << "series twice: " << line;
        samples[series] = value;
    }
    // getline accepts a last line without its line feed, so the loop cannot notice that it is
    // missing. The format requires it.
    EXPECT_TRUE(text.ends_with("\n"));
    return samples;
}

// Series("kelvarin_state", "state=\"paused\"") gives
// kelvarin_state{account="10001",state="paused"}. The keys are compared as text, so the labels
// must be in the order in which the page writes them.
std::string Series(const std::string& name, const std::string& labels = {}) {
    return name + "{account=\"10001\"" + (labels.empty() ? "" : "," + labels) + "}";
}

EngineFigures PlayingFigures() {
    EngineFigures figures;
    figures.state = EngineState::kPlaying;
    figures.running = true;
    figures.startedAt = kStart;
    // The page is asked for at minute 52, two minutes after this answer, which is the 120 seconds
    // the test expects.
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
    // 5 hours of car time is 18000 car-seconds and 4.5 of them earning is 16200, which gives a
    // utilization of 0.9.
    figures.carSeconds = 5 * 3600.0;
    figures.earningCarSeconds = 4.5 * 3600.0;
    figures.queueLength = 13;
    return figures;
}

TEST(MetricsText, EveryFigureIsASeriesOfTheAccount) {
    const auto samples = Samples(MetricsText(10001, PlayingFigures(), kStart + minutes{52}));
    // The whole map is compared, so an extra series fails the test as a missing one does. The
    // state is a series for each of the six states, with 1 for the current one and 0 for the
    // others, so a state that has ended does not linger at 1.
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
    // No good answer, no car time and no calls are set here, so the page must say what it does not
    // know without leaving the format.
    EngineFigures figures;
    figures.startedAt = kStart;
    figures.state = EngineState::kWaitingForPerson;
    figures.personNeededFor = "the answer to the captcha in the folder";
    figures.errorsOtherCodes = 5;
    figures.errorsUnreadable = 2;
    const std::string text = MetricsText(10001, figures, kStart + seconds{90});
    const auto samples = Samples(text);
    // Without car time there is no ratio. NaN says so, where 0 would read as cars that earned
    // nothing.
    EXPECT_EQ(samples.at(Series("kelvarin_utilization_ratio")), "NaN");
    EXPECT_EQ(samples.at(Series("kelvarin_waiting_for_person")), "1");
    EXPECT_EQ(samples.at(Series("kelvarin_state", "state=\"waiting_for_person\"")), "1");
    EXPECT_EQ(samples.at(Series("kelvarin_up")), "0");
    // Errors counted without a code of their own still go out under the same family, with a word
    // in place of the number.
    EXPECT_EQ(samples.at(Series("kelvarin_game_calls_total", "result=\"error\",code=\"other\"")),
              "5");
    EXPECT_EQ(
        samples.at(Series("kelvarin_game_calls_total", "result=\"error\",code=\"unreadable\"")),
        "2");
    // With no good answer yet, the seconds count from the start of the engine.
    EXPECT_EQ(samples.at(Series("kelvarin_seconds_since_good_answer")), "90");
    // What a person is needed for is the health answer's business, not a label.
    EXPECT_EQ(text.find("in the folder"), std::string::npos);
}

// Two clocks decide. Once a call has gone unanswered, 30 minutes from that call is too long. With
// no call waiting, 120 minutes from the last good answer is. The reason gives the time since the
// last good answer, or since the start when there was none, so its number can be larger than the
// one that decided.
TEST(Health, AnswersByStateAndHowLongTheGameWentWithoutAGoodAnswer) {
    struct Case {
        EngineState state;
        std::optional<minutes> lastGood;    // after the start
        std::optional<minutes> unanswered;  // the first call without a good answer since
        minutes now;                        // after the start
        int status;
        const char* reason;
    };
    // In the first two rows the unanswered call is at minute 11. At 40 that is 29 minutes and
    // healthy, at 41 it is 30 and not, so the bound itself counts as too long. The reason then
    // says 31, counted from the good answer at 10. The silent engine turns the same way between
    // 129 (119 minutes) and 130 (120 minutes).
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
        // Left unset where the case has none, so that HealthOf meets an absent time and not an
        // invented one.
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
    // The engine's own words replace the general ones about a captcha or a password, which the
    // table expects when no words are set.
    EngineFigures waiting;
    waiting.state = EngineState::kWaitingForPerson;
    waiting.personNeededFor = "a captcha to sign in";
    EXPECT_EQ(HealthOf(waiting, kStart).reason, "waiting for a person: a captcha to sign in");
}

// A client on a bare socket, so that it can send what no well-behaved client would.
class RawClient {
public:
    // Gives up connecting after two seconds, as a server that takes no more connections would
    // otherwise keep it waiting for minutes.
    explicit RawClient(std::uint16_t port)
        : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The socket is non-blocking for the connect alone, so that poll can bound the wait. The
        // flag is cleared at the end, since Send relies on a send that waits for room.
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 &&
            errno == EINPROGRESS) {
            pollfd ready{fd_, POLLOUT, 0};
            int error = 0;
            socklen_t size = sizeof error;
            // poll reports a socket as ready when the connection failed as well as when it was
            // made. SO_ERROR tells them apart: 0 is a connection, anything else the reason it was
            // refused.
            connected_ = ::poll(&ready, 1, 2000) == 1 &&
                         ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
        }
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    }
    ~RawClient() { ::close(fd_); }
    // The object owns the descriptor, and a copy would close the same number twice, perhaps after
    // it had been given to another socket.
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return connected_; }

    // False once the server has hung up.
    bool Send(std::string_view bytes) {
        while (!bytes.empty()) {
            // send may take a part of the bytes, hence the loop. Without MSG_NOSIGNAL, writing to
            // a connection the server has closed would raise SIGPIPE and end the whole test
            // program. A good result means that the kernel took the bytes, not that the server
            // read them.
            const ssize_t put = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (put <= 0) {
                return false;
            }
            bytes.remove_prefix(static_cast<size_t>(put));
        }
        return true;
    }

    // What the server sends until it hangs up, or until `wait` has passed.
    std::string ReadToEnd(std::chrono::milliseconds wait = seconds{20}) {
        std::string got;
        // One end for the whole read: a server that sends a little now and then cannot stretch the
        // wait beyond it.
        const auto end = std::chrono::steady_clock::now() + wait;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            pollfd ready{fd_, POLLIN, 0};
            // The time left is tested first because poll takes a negative timeout as no limit at
            // all.
            if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
                return got;
            }
            char piece[4096];
            const ssize_t n = ::recv(fd_, piece, sizeof piece, 0);
            // 0 is an orderly close and a negative value an error such as a reset. Either way,
            // what had arrived by then is the answer.
            if (n <= 0) {
                return got;
            }
            got.append(piece, static_cast<size_t>(n));
        }
    }

private:
    int fd_;
    // Stays false when the connection is refused or the two seconds run out.
    bool connected_ = false;
};

// The status of an answer's status line; 0 when no answer came.
int StatusOf(const std::string& answer) {
    // "HTTP/1.1 " is 9 characters, so the status starts at index 9, and 12 is the shortest text
    // that holds its three digits. atoi stops at the space behind them.
    if (!answer.starts_with("HTTP/1.") || answer.size() < 12) {
        return 0;
    }
    return std::atoi(answer.c_str() + 9);
}

// Clients that each send a request's head one byte at a time, a pause after each, and never
// finish it: until End(), until the server hangs up on them, or until `lifetime` has passed.
class Tricklers {
public:
    Tricklers(std::uint16_t port, size_t count, std::chrono::milliseconds pause,
              std::chrono::milliseconds lifetime = seconds{30}) {
        // The connections are made one after another before the thread starts, so the thread finds
        // the list complete and nothing changes its size afterwards.
        for (size_t i = 0; i < count; ++i) {
            clients_.push_back(std::make_unique<RawClient>(port));
        }
        // The thread uses this object's members through `this`, so the object must stay where it
        // is until the destructor has joined it.
        thread_ = std::thread([this, pause, lifetime] {
            const std::string head = "GET /metrics HTTP/1.1\r\nX-Slow: ";
            const auto end = std::chrono::steady_clock::now() + lifetime;
            std::vector<bool> open(clients_.size(), true);
            for (size_t sent = 0; !ending_ && std::chrono::steady_clock::now() < end; ++sent) {
                // The head is 31 bytes. From the 32nd round on each client sends another "a",
                // which makes the header's value longer and longer without the line end that would
                // finish it.
                const char byte = sent < head.size() ? head[sent] : 'a';
                for (size_t i = 0; i < clients_.size(); ++i) {
                    // A client that was hung up on stays closed: the && skips Send once open[i] is
                    // false.
                    open[i] = open[i] && clients_[i]->Send(std::string_view(&byte, 1));
                }
                ++rounds_;
                std::this_thread::sleep_for(pause);
            }
            // Hang-ups alone do not end the loop, so this turns false when the lifetime is over or
            // the destructor asks for the end. The tests use it to see whether something waited
            // for the slow clients to give up.
            running_ = false;
        });
    }
    ~Tricklers() {
        // Set before the join, which would otherwise last until the lifetime is over. As it is,
        // the join waits for little more than the round in hand.
        ending_ = true;
        thread_.join();
    }

    // Whether they still trickle, or have given up (their lifetime passed).
    bool running() const { return running_; }
    // Bytes each has sent (or tried to).
    size_t rounds() const { return rounds_; }

private:
    // Held by pointer because a RawClient can be neither copied nor moved, and a growing vector
    // must move its elements.
    std::vector<std::unique_ptr<RawClient>> clients_;
    std::atomic<bool> ending_{false};
    std::atomic<bool> running_{true};
    std::atomic<size_t> rounds_{0};
    std::thread thread_;
};

class MetricsServerTest : public ::testing::Test {
protected:
    std::unique_ptr<MetricsServer> BindAt(const std::string& host, std::uint16_t port,
                                          std::string& error) {
        // Leaves out the limits, so servers bound this way run with the default ones. Port 0 lets
        // the system choose a free port, which the tests then read from Url().
        return MetricsServer::Bind(ListenAddress{host, port}, 10001, counters_, error);
    }

    // A started server on a loopback port.
    std::unique_ptr<MetricsServer> Started(const MetricsServer::Limits& limits = {}) {
        std::string error;
        auto server =
            MetricsServer::Bind(ListenAddress{"127.0.0.1", 0}, 10001, counters_, error, limits);
        // An ASSERT cannot stand in a function that returns a value. A failed bind is recorded
        // here and comes back as null, so each caller must assert on the server before using it.
        EXPECT_TRUE(server) << error;
        if (server) {
            server->Start();
        }
        return server;
    }

    static std::uint16_t PortOf(const std::string& url) {
        return static_cast<std::uint16_t>(std::stoi(url.substr(url.rfind(':') + 1)));
    }

    VirtualClock clock_{kStart};
    // Declared after the clock it is built with, so it is made later and destroyed earlier. Both
    // outlive the servers, which are locals of the test bodies and read these counters.
    EngineCounters counters_{clock_};
};

TEST_F(MetricsServerTest, ServesMetricsAndHealthToGetOnly) {
    std::string error;
    auto server = BindAt("127.0.0.1", 0, error);
    ASSERT_TRUE(server) << error;
    server->Start();
    httplib::Client client("127.0.0.1", PortOf(server->Url()));

    // The server is running already. The 7 is the queue length that the page must show, so figures
    // published after the start are seen.
    counters_.Publish(EngineState::kPlaying, true, 0, 7, 3, 2);
    counters_.CountCall(CallResult::kOk);
    auto metrics = client.Get("/metrics");
    // An httplib result is false when no answer came at all. It must be tested before the arrow
    // reads a status from it.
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
    // The same server must now turn from 200 to 503: health is worked out anew for a request and
    // not kept from the last one.
    counters_.PersonNeeded("a captcha to sign in");
    health = client.Get("/healthz");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 503);
    EXPECT_EQ(health->body, "waiting for a person: a captcha to sign in\n");

    auto posted = client.Post("/metrics", "x=1", "application/x-www-form-urlencoded");
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->status, 405);
    // HTTP asks that a 405 names the methods the resource does take.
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
    // The threads use the counter and the server by reference, so they are joined before the count
    // is read and before the server stops.
    for (auto& thread : clients) {
        thread.join();
    }
    EXPECT_EQ(answered, 6);
    server->Stop();
    // Url() can still be read after the stop, but nothing may answer at that port any more.
    EXPECT_FALSE(httplib::Client("127.0.0.1", PortOf(server->Url())).Get("/healthz"));
}

TEST_F(MetricsServerTest, AnAddressThatCannotBeServedIsRefusedBeforeAnythingStarts) {
    std::string error;
    auto first = BindAt("127.0.0.1", 0, error);
    ASSERT_TRUE(first) << error;
    // `first` stays in scope for the whole test, and that is what keeps the port taken. The
    // wildcard address collides with it too, since it takes in loopback.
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
        // The system's own error text must be part of the message, so that a user can tell a busy
        // port from an address that is not theirs.
        EXPECT_NE(refused.find(why), std::string::npos) << refused;
    }
    // IPv6 loopback, where the machine has it.
    auto six = BindAt("::1", 0, error);
    if (six) {
        // An IPv6 address needs brackets in a URL, or its colons would run into the port's. rfind
        // with position 0 tests for a prefix.
        EXPECT_EQ(six->Url().rfind("http://[::1]:", 0), 0u) << six->Url();
    }
}

TEST_F(MetricsServerTest, AnswersEachRequestHeadByItsFormAndItsSize) {
    auto server = Started();
    ASSERT_TRUE(server);
    const std::uint16_t port = PortOf(server->Url());
    const auto lines = [](size_t count) {
        std::string text;
        for (size_t i = 0; i < count; ++i) {
            text += "a:b\r\n";
        }
        return text;
    };
    // A head of exactly `size` bytes, most of them in one header.
    const auto headOf = [](size_t size) {
        const std::string start = "GET /metrics HTTP/1.1\r\nX-Filler: ";
        // The 4 is the closing "\r\n\r\n". The start is 33 bytes, so for 16384 the filler is 16347
        // and 33 + 16347 + 4 is 16384 again. The bound is thus met to the byte, and one more must
        // tip it over.
        return start + std::string(size - start.size() - 4, 'f') + "\r\n\r\n";
    };
    struct Case {
        const char* name;
        std::string request;
        int status;
    };
    // Each bound is tried from both sides: 100 header lines pass and 101 do not, 16384 bytes pass
    // and 16385 do not. Too much in the request line is 414, too much in the headers 431. An
    // unknown method gets 405 like a known one that is not served.
    const Case cases[] = {
        {"a plain GET", "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 200},
        {"HTTP/1.0 with a query", "GET /metrics?probe=1 HTTP/1.0\r\n\r\n", 200},
        {"bare line feeds", "GET /metrics HTTP/1.1\nHost: 127.0.0.1\n\n", 200},
        {"the absolute form", "GET http://127.0.0.1/metrics HTTP/1.1\r\n\r\n", 200},
        {"100 header lines", "GET /metrics HTTP/1.1\r\n" + lines(100) + "\r\n", 200},
        {"101 header lines", "GET /metrics HTTP/1.1\r\n" + lines(101) + "\r\n", 431},
        {"a head of 16 KiB", headOf(16 * 1024), 200},
        {"a head of 16 KiB and a byte", headOf(16 * 1024 + 1), 431},
        {"a request line of 16 KiB", "GET /" + std::string(16 * 1024, 'a') + " HTTP/1.1\r\n\r\n",
         414},
        {"an unknown method", "FOO /metrics HTTP/1.1\r\n\r\n", 405},
        {"a method in lower case", "get /metrics HTTP/1.1\r\n\r\n", 405},
        {"a POST with its body", "POST /metrics HTTP/1.1\r\nContent-Length: 3\r\n\r\nx=1", 405},
        {"another path", "GET /metrics/ HTTP/1.1\r\n\r\n", 404},
        {"no version", "GET /metrics\r\n\r\n", 400},
        {"another version", "GET /metrics HTTP/2.0\r\n\r\n", 505},
        {"a header line without a name", "GET /metrics HTTP/1.1\r\n: b\r\n\r\n", 400},
        {"a folded header line", "GET /metrics HTTP/1.1\r\na: b\r\n c\r\n\r\n", 400},
        {"a target that is no path", "GET metrics HTTP/1.1\r\n\r\n", 400},
    };
    for (const Case& c : cases) {
        // A new connection for each case, because the server closes it after its answer. ReadToEnd
        // returns on that close, so a server that kept the connection open would cost 20 seconds a
        // case.
        RawClient client(port);
        ASSERT_TRUE(client.connected());
        client.Send(c.request);
        // Answered at once, without the client having to hang up first.
        const std::string answer = client.ReadToEnd();
        EXPECT_EQ(StatusOf(answer), c.status) << c.name << ": " << answer.substr(0, 200);
        if (c.status == 405) {
            EXPECT_NE(answer.find("\r\nAllow: GET, HEAD\r\n"), std::string::npos) << c.name;
        }
    }

    // HEAD: the headers of the GET, without its body.
    RawClient head(port);
    head.Send("HEAD /metrics HTTP/1.1\r\n\r\n");
    const std::string answer = head.ReadToEnd();
    EXPECT_EQ(StatusOf(answer), 200);
    // The answer ends with the blank line that closes the headers, so no body came after it.
    EXPECT_TRUE(answer.ends_with("\r\n\r\n")) << answer;
    EXPECT_NE(answer.find("\r\nContent-Length: "), std::string::npos) << answer;
    // The length must be that of the body a GET would bring, not that of the empty one sent here.
    EXPECT_EQ(answer.find("\r\nContent-Length: 0\r\n"), std::string::npos) << answer;
}

// A flood of header lines, or a request line without end, is answered as soon as it passes
// the bound and the connection is closed: the rest of it is never read, let alone kept.
TEST_F(MetricsServerTest, AFloodIsAnsweredAtTheBoundAndNotReadFurther) {
    auto server = Started();
    ASSERT_TRUE(server);
    struct Flood {
        const char* name;
        std::string start;
        std::string piece;  // sent again and again
        int status;
    };
    // A filler line is 8005 bytes, so the third one passes 16 KiB: it is the size that is hit,
    // long before 100 lines. The request line passes it with its second piece, at 5 + 2 * 8192 =
    // 16389.
    const Flood floods[] = {
        {"header lines", "GET /metrics HTTP/1.1\r\n", "a: " + std::string(8000, 'b') + "\r\n", 431},
        {"a request line without end", "GET /", std::string(8192, 'a'), 414},
    };
    // Far more than the socket buffers on both sides are expected to hold, so sending it all would
    // mean that the server kept reading.
    constexpr size_t kFloodBytes = 32 * 1024 * 1024;
    for (const Flood& flood : floods) {
        RawClient client(PortOf(server->Url()));
        ASSERT_TRUE(client.connected());
        std::atomic<bool> hungUp{false};
        // Sent from a second thread, because a blocking send could otherwise stand still with
        // nobody reading the answer.
        std::thread sender([&] {
            bool open = client.Send(flood.start);
            for (size_t sent = 0; open && sent < kFloodBytes; sent += flood.piece.size()) {
                open = client.Send(flood.piece);
            }
            // True once any send has failed. If the whole flood went through, the blank line
            // finishes the head, so that even a server without a bound would come to an answer.
            hungUp = !(open && client.Send("\r\n\r\n"));
        });
        const std::string answer = client.ReadToEnd();
        // The sender uses the client and the flag by reference, so it must be done before hungUp
        // is read and the client goes out of scope.
        sender.join();
        EXPECT_EQ(StatusOf(answer), flood.status) << flood.name << ": " << answer.substr(0, 200);
        EXPECT_TRUE(hungUp) << flood.name << ": the server read the whole flood";
    }
}

TEST_F(MetricsServerTest, SlowClientsHoldNeitherTheProbeNorTheStop) {
    auto server = Started();
    ASSERT_TRUE(server);
    const std::uint16_t port = PortOf(server->Url());
    // More of them than the server keeps connections, each trickling a head that never ends.
    Tricklers slow(port, MetricsServer::Limits{}.connections + 8, std::chrono::milliseconds{100});
    // After three rounds the slow clients are connected and have begun their heads, so the probe
    // below meets a server that is already busy with them.
    while (slow.rounds() < 3) {
        std::this_thread::sleep_for(std::chrono::milliseconds{10});
    }
    // The probe gets in and is answered while they trickle, well within a probe's patience.
    for (const char* path : {"/healthz", "/metrics"}) {
        RawClient probe(port);
        ASSERT_TRUE(probe.connected());
        probe.Send(std::string("GET ") + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        const std::string answer = probe.ReadToEnd(seconds{4});
        // Any status will do. The counters were not published in this test, so what matters is
        // that an answer came within the four seconds.
        EXPECT_NE(StatusOf(answer), 0) << path << " unanswered while slow clients trickle";
    }
    // Shows that the probes were answered while the slow clients were still at it, not because
    // their 30 seconds had run out.
    EXPECT_TRUE(slow.running());
    // The stop does not wait for them.
    server->Stop();
    EXPECT_TRUE(slow.running()) << "the stop waited until the slow clients gave up";
    // Once stopped, the port must refuse newcomers and not leave them waiting in a queue.
    RawClient late(port);
    EXPECT_FALSE(late.connected());
}

TEST_F(MetricsServerTest, AHeadThatTricklesPastTheDeadlineIsAnswered408) {
    MetricsServer::Limits limits;
    // Shortened so that the test takes about a second. The deadline runs in real time: the
    // fixture's virtual clock is not moved here, and the 408 must still come.
    limits.headDeadline = seconds{1};
    auto server = Started(limits);
    ASSERT_TRUE(server);
    RawClient client(PortOf(server->Url()));
    ASSERT_TRUE(client.connected());
    std::atomic<bool> ending{false};
    std::atomic<bool> hungUp{false};
    // A byte every 100 ms: no single read waits long, the whole head does.
    std::thread sender([&] {
        // 31 + 200 bytes at 100 ms each is about 23 seconds, so the head is far from finished when
        // the deadline passes.
        const std::string head = "GET /metrics HTTP/1.1\r\nX-Slow: " + std::string(200, 'a');
        for (size_t i = 0; i < head.size() && !ending && !hungUp; ++i) {
            hungUp = !client.Send(head.substr(i, 1));
            std::this_thread::sleep_for(std::chrono::milliseconds{100});
        }
    });
    const std::string answer = client.ReadToEnd();
    // Stops the sender early, since a hang-up shows only at its next send. It is joined before the
    // client and the flags it refers to go away.
    ending = true;
    sender.join();
    EXPECT_EQ(StatusOf(answer), 408) << answer;
}

// A client that connects and says nothing is dropped by the stop.
TEST_F(MetricsServerTest, StopsWhileAClientSaysNothing) {
    std::string error;
    auto server = BindAt("127.0.0.1", 0, error);
    ASSERT_TRUE(server) << error;
    server->Start();
    // A plain blocking socket that is connected and then left silent, so the server has a
    // connection on which no byte of a request has come.
    const int idle = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(PortOf(server->Url()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(idle, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    httplib::Client client("127.0.0.1", PortOf(server->Url()));
    // Another client is served while the silent one is connected, which also shows that the server
    // is up and at work before the stop.
    EXPECT_TRUE(client.Get("/healthz"));
    // Comes before the idle socket is closed, so the server has to let go of that client itself.
    // If the stop waited for it to speak or to hang up, it would not return here.
    server->Stop();
    ::close(idle);
}

}  // namespace
}  // namespace kelvarin::cli
