// Answers that fail on purpose: the plan's text, the draw, and each kind as a plain HTTP
// client meets it.
#include "faults.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <json/reader.h>

#include <atomic>
#include <chrono>
#include <memory>

#include "sandbox.h"

namespace kelvarin::sandbox {
namespace {

using Shares = std::map<FaultKind, double>;

// Each text must parse into exactly these shares. An item without "=" gets 2 percent, names may be
// in capitals, and spaces around names and numbers are ignored: " mc = 3 , HTTP404 " gives 3 and
// 2. Shares may add up to exactly 100, as 60 and 40 do.
TEST(FaultPlanText, GoodPlans) {
    // What a bare "all" stands for: 2 percent for each of the seven kinds.
    const Shares every2 = {{FaultKind::Http500, 2}, {FaultKind::Http404, 2},
                           {FaultKind::Reset, 2},   {FaultKind::Truncated, 2},
                           {FaultKind::NotJson, 2}, {FaultKind::UnknownMc, 2},
                           {FaultKind::Slow, 2}};
    Shares every1 = every2;
    for (auto& [kind, share] : every1) {
        share = 1;
    }
    Shares everyButReset = every1;
    everyButReset[FaultKind::Reset] = 10;
    struct Case {
        std::string text;
        Shares expected;
    } cases[] = {
        {"", {}},
        {"none", {}},
        {"  ", {}},
        {"all", every2},
        {"all=1", every1},
        {"all=1,reset=10", everyButReset},  // a later item overrides
        {"http500=2,reset=1,slow=0.5",
         {{FaultKind::Http500, 2}, {FaultKind::Reset, 1}, {FaultKind::Slow, 0.5}}},
        {"truncate", {{FaultKind::Truncated, 2}}},
        {"notjson=100", {{FaultKind::NotJson, 100}}},
        {" mc = 3 , HTTP404 ", {{FaultKind::UnknownMc, 3}, {FaultKind::Http404, 2}}},
        {"slow=0", {{FaultKind::Slow, 0}}},
        {"http500=60,http404=40", {{FaultKind::Http500, 60}, {FaultKind::Http404, 40}}},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto plan = ParseFaultPlan(c.text, &error);
        ASSERT_TRUE(plan.has_value()) << c.text << ": " << error;
        EXPECT_EQ(plan->percent, c.expected) << c.text;
        // "slow=0" keeps its entry in the map and yet counts as empty, so empty() goes by the
        // shares and not by the number of entries.
        EXPECT_EQ(plan->empty(),
                  c.text == "" || c.text == "none" || c.text == "  " || c.text == "slow=0")
            << c.text;
    }
}

TEST(FaultPlanText, BadPlansSayWhy) {
    // "all=15" fails on the sum, as seven kinds at 15 come to 105, and 60 with 41 comes to 101.
    // Empty items are refused wherever they stand, and "none" cannot be joined with other items.
    for (const char* text : {"bogus", "http500,", ",reset", "http500,,reset", "reset=", "reset=x",
                             "reset=-1", "reset=101", "reset=1e", "reset=nan", "all=15",
                             "http500=60,http404=41", "none,reset", "=3", "reset==2"}) {
        std::string error;
        EXPECT_FALSE(ParseFaultPlan(text, &error).has_value()) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

// Two draws with one seed must agree at every step, while a third with another seed must not
// follow them.
TEST(FaultDrawing, FollowsTheSharesAndTheSeed) {
    FaultPlan plan;
    // Leaves 60 percent of the answers without a fault.
    plan.percent = {{FaultKind::Http500, 30}, {FaultKind::Slow, 10}};
    FaultDraw first(5);
    FaultDraw again(5);
    FaultDraw other(6);
    for (FaultDraw* draw : {&first, &again, &other}) {
        draw->SetPlan(plan);
    }
    // The key std::nullopt counts the draws that gave no fault.
    std::map<std::optional<FaultKind>, int> seen;
    int differences = 0;
    for (int i = 0; i < 10000; ++i) {
        const auto kind = first.Next();
        ++seen[kind];
        EXPECT_EQ(kind, again.Next());
        // other.Next() runs on every pass, so all three draws stay at the same step.
        differences += kind != other.Next() ? 1 : 0;
    }
    // 10000 draws at 30 percent give about 3000, with a standard deviation near 46, so a margin of
    // 300 leaves plenty of room.
    EXPECT_NEAR(seen[FaultKind::Http500], 3000, 300);
    EXPECT_NEAR(seen[FaultKind::Slow], 1000, 200);
    EXPECT_NEAR(seen[std::nullopt], 6000, 300);
    // Http500, Slow and no fault: a kind outside the plan would add a fourth key.
    EXPECT_EQ(seen.size(), 3u);
    // Unrelated draws with these shares would differ in about 54 percent of the steps (1 - 0.36 -
    // 0.09 - 0.01), some 5400; 1000 is a loose lower bound.
    EXPECT_GT(differences, 1000);

    first.SetPlan({});
    for (int i = 0; i < 100; ++i) {
        EXPECT_FALSE(first.Next().has_value());
    }
}

// Counts what it did; answers "/api/" with JSON and "/page" with a longer text.
class CountingService : public Service {
public:
    static constexpr const char* kHost = "game.example.net";
    std::vector<std::string> Hosts() const override { return {kHost}; }
    bool Handle(const Request& request, Response& response) override {
        if (request.path == "/api/") {
            response.contentType = "text/html";
            // The count goes up only when the service really handles a request, which lets the
            // tests tell a replaced answer from one that was spoilt afterwards.
            response.body = "{\"mc\":0,\"done\":" + std::to_string(++acted) + "}";
            return true;
        }
        if (request.path == "/page") {
            ++acted;
            response.contentType = "text/plain";
            // A known length, so that a body cut in half can be checked as 500 bytes.
            response.body = std::string(1000, 'x');
            return true;
        }
        return false;
    }
    // Atomic, as the sandbox handles requests on another thread while the test reads the count.
    std::atomic<int> acted{0};
};

// The status stays 0 when the connection ends before any response line arrives.
struct Fetched {
    CURLcode code = CURLE_OK;
    long status = 0;
    std::string body;
    double seconds = 0;
};

// libcurl may hand over one body in several pieces, so each is appended. Returning any other
// number than the bytes received would make it abort the transfer.
size_t Collect(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// A plain GET through the sandbox as proxy.
Fetched Fetch(int port, const std::string& url) {
    Fetched fetched;
    CURL* curl = curl_easy_init();
    // With an HTTP proxy the client sends the whole URL to the sandbox, so the made-up host never
    // has to be resolved.
    const std::string proxy = "http://127.0.0.1:" + std::to_string(port);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
    // Keeps libcurl from using signals, which do not go well with the sandbox's threads in the
    // same process.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &fetched.body);
    const auto start = std::chrono::steady_clock::now();
    fetched.code = curl_easy_perform(curl);
    fetched.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Must come before the cleanup. A failed transfer can still have a status: a truncated answer
    // gives 200 along with CURLE_PARTIAL_FILE.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &fetched.status);
    curl_easy_cleanup(curl);
    return fetched;
}

class FaultySandboxTest : public ::testing::Test {
protected:
    // Static because it initialises the member sandbox_. Port 0 lets the system pick a free port,
    // which Fetch learns from sandbox_.port() after the start.
    static SandboxOptions Options() {
        SandboxOptions options;
        options.port = 0;
        options.quiet = true;
        options.faults = "none";
        options.faultSeconds = 0.2;
        return options;
    }
    void SetUp() override {
        auto service = std::make_unique<CountingService>();
        // Kept for reading the count, as the sandbox takes over ownership in the next step.
        service_ = service.get();
        sandbox_.AddService(std::move(service));
        sandbox_.AddAnswerObserver([this](const Request&, std::optional<FaultKind> fault) {
            if (fault) {
                ++observed_[static_cast<size_t>(*fault)];
            }
        });
        ASSERT_TRUE(sandbox_.Start());
    }
    // Every eligible answer meets this kind.
    void Always(FaultKind kind) {
        FaultPlan plan;
        plan.percent[kind] = 100;
        // The plan carries its own slow time, so it is given here again and not left to the
        // options.
        plan.slowSeconds = 0.2;
        sandbox_.SetFaults(plan);
    }
    Fetched Get(const std::string& path) {
        return Fetch(sandbox_.port(), std::string("http://") + CountingService::kHost + path);
    }

    Sandbox sandbox_{Options()};
    CountingService* service_ = nullptr;
    // Indexed by the value of FaultKind, one counter for each of the seven kinds.
    std::atomic<int> observed_[7] = {};
};

// `acts` tells whether the service handled the request. Faults that replace the answer must leave
// it untouched, so a client can repeat the request without a double effect; truncated and slow
// answers come after it has acted. An unknown code makes sense only in a JSON answer, so "/page"
// gets a 500 instead.
TEST_F(FaultySandboxTest, EachKindAsTheClientMeetsIt) {
    struct Case {
        FaultKind kind;
        std::string path;
        CURLcode code;
        long status;
        bool acts;
        std::string bodyStart;  // what the body begins with ("" for nothing at all)
    } cases[] = {
        {FaultKind::Http500, "/api/", CURLE_OK, 500, false, "<!DOCTYPE html>"},
        {FaultKind::Http404, "/api/", CURLE_OK, 404, false, "<!DOCTYPE html>"},
        {FaultKind::NotJson, "/api/", CURLE_OK, 200, false, "<!DOCTYPE html>"},
        {FaultKind::UnknownMc, "/api/", CURLE_OK, 200, false, "{\"mc\":"},
        {FaultKind::UnknownMc, "/page", CURLE_OK, 500, false, "<!DOCTYPE html>"},
        {FaultKind::Truncated, "/page", CURLE_PARTIAL_FILE, 200, true, "xxxxx"},
        {FaultKind::Slow, "/api/", CURLE_OK, 200, true, "{\"mc\":0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(FaultName(c.kind)) + " " + c.path);
        Always(c.kind);
        // The service lives through all cases, so only the difference counts.
        const int before = service_->acted;
        const Fetched fetched = Get(c.path);
        EXPECT_EQ(fetched.code, c.code) << curl_easy_strerror(fetched.code);
        EXPECT_EQ(fetched.status, c.status);
        EXPECT_EQ(fetched.body.rfind(c.bodyStart, 0), 0u) << fetched.body;
        EXPECT_EQ(service_->acted - before, c.acts ? 1 : 0);
        // Half of the 1000 bytes arrive, fewer than announced, hence CURLE_PARTIAL_FILE.
        if (c.kind == FaultKind::Truncated) {
            EXPECT_EQ(fetched.body.size(), 500u);
        }
        // Only a lower bound, since a busy machine may take longer.
        if (c.kind == FaultKind::Slow) {
            EXPECT_GE(fetched.seconds, 0.2);
        }
    }
}

TEST_F(FaultySandboxTest, UnknownCodeIsAGameAnswerNoOneKnows) {
    Always(FaultKind::UnknownMc);
    const Fetched fetched = Get("/api/?method=user.scene");
    Json::Value answer;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    // Parsing the whole body shows that it is complete JSON; the table above checks only how it
    // begins.
    ASSERT_TRUE(reader->parse(fetched.body.data(), fetched.body.data() + fetched.body.size(),
                              &answer, &errors))
        << fetched.body;
    EXPECT_NE(answer["mc"].asInt(), 0);
    EXPECT_FALSE(answer["msg"].asString().empty());
}

TEST_F(FaultySandboxTest, ResetLeavesTheClientWithNoAnswerAndTheServerServing) {
    Always(FaultKind::Reset);
    for (int i = 0; i < 3; ++i) {
        const Fetched fetched = Get("/api/");
        // Either code means that no answer came; which one libcurl reports depends on how it
        // notices the closed connection.
        EXPECT_TRUE(fetched.code == CURLE_RECV_ERROR || fetched.code == CURLE_GOT_NOTHING)
            << curl_easy_strerror(fetched.code);
        EXPECT_EQ(fetched.status, 0);
        EXPECT_TRUE(fetched.body.empty());
    }
    // The service was never called, and the sandbox still records the request, with status 0.
    EXPECT_EQ(service_->acted, 0);
    EXPECT_EQ(sandbox_.Requests().back().status, 0);

    // The same server must answer normally once the plan is empty, so the resets did no harm to
    // it.
    sandbox_.SetFaults({});
    const Fetched fetched = Get("/api/");
    EXPECT_EQ(fetched.code, CURLE_OK);
    EXPECT_EQ(fetched.status, 200);
}

TEST_F(FaultySandboxTest, PlatformLoginNeverFails) {
    Always(FaultKind::Http500);
    // The login's own requests, by its host and on the bare loopback address.
    for (const std::string& url :
         {std::string("http://") + LoginService::kCheckHost + "/check?uin=10001&appid=1",
          "http://127.0.0.1:" + std::to_string(sandbox_.port()) + "/check?uin=10001&appid=1"}) {
        const Fetched fetched = Fetch(sandbox_.port(), url);
        EXPECT_EQ(fetched.code, CURLE_OK) << url;
        EXPECT_EQ(fetched.status, 200) << url;
        // Makes sure that this is the login's own answer, as a fault page can also come with
        // status 200.
        EXPECT_NE(fetched.body.find("ptui_checkVC"), std::string::npos) << fetched.body;
    }
    // The plan was in force all along: the game's request fails, and the single observed fault
    // shows that the two login requests met none.
    EXPECT_EQ(Get("/api/").status, 500);
    EXPECT_EQ(observed_[static_cast<size_t>(FaultKind::Http500)], 1);
}

TEST_F(FaultySandboxTest, EmptyPlanStopsTheFaults) {
    Always(FaultKind::Http404);
    EXPECT_EQ(Get("/api/").status, 404);
    sandbox_.SetFaults({});
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(Get("/api/").status, 200);
    }
    // The twenty good answers only: the 404 before them did not reach the service.
    EXPECT_EQ(service_->acted, 20);
}

TEST(FaultySandbox, OptionsCarryThePlanAndABadOneIsRefused) {
    SandboxOptions options;
    options.port = 0;
    options.faults = "slow=5,reset=1";
    options.faultSeconds = 0.5;
    Sandbox sandbox(options);
    EXPECT_EQ(sandbox.faults().percent, (Shares{{FaultKind::Slow, 5}, {FaultKind::Reset, 1}}));
    EXPECT_EQ(sandbox.faults().slowSeconds, 0.5);

    // A share above 100 makes the constructor throw, so a sandbox never runs with a plan other
    // than the one asked for.
    options.faults = "slow=500";
    EXPECT_THROW(Sandbox{options}, std::invalid_argument);
}

}  // namespace
}  // namespace kelvarin::sandbox
