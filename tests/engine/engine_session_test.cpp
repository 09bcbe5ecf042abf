// The platform ends its login while the engine plays: the engine signs in again by itself and
// goes on where it stood, asks a person only for a captcha, a missing or a refused password,
// and never tries a refused password again by itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/game_engine.h"
#include "engine_test_access.h"
#include "login/password_digest.h"
#include "play_run.h"
#include "recording_view.h"
#include "signed_in_world_test.h"

namespace kelvarin::test {
namespace {

constexpr double kHour = 3600;
constexpr double kDay = 24 * kHour;
constexpr const char* kExpired = "登录已过期, 正在重新登录...";
constexpr const char* kRenewed = "重新登录成功!";

// A view with a person behind it, or nobody: the answers it gives are set by the test.
class PersonView : public RecordingView, public PersonQuestions {
public:
    using RecordingView::RecordingView;

    void AskCaptcha(const CaptchaRequest& request, Reply reply) override {
        captchaRequests.push_back(request);
        if (keepReply) {
            return keepReply(std::move(reply));
        }
        reply(answerCaptcha ? answerCaptcha(request) : std::nullopt);
    }
    void AskPassword(std::uint32_t uin, Reply reply) override {
        loginRequests.push_back(uin);
        if (keepReply) {
            return keepReply(std::move(reply));
        }
        reply(password);
    }

    // When set, takes the reply instead of answering at once, as a window does.
    std::function<void(Reply)> keepReply;

    std::function<std::optional<std::string>(const CaptchaRequest&)> answerCaptcha;
    std::optional<std::string> password;
    std::vector<CaptchaRequest> captchaRequests;
    std::vector<std::uint32_t> loginRequests;
};

// The platform's own login, counted, or failing as an unreachable platform would while
// `unreachable` is above zero.
class CountingRelogin : public PlatformRelogin {
public:
    CountingRelogin(ScriptClock& clock, PlatformSession& session) : clock_(clock), real_(session) {}

    SignInAttempt SignIn(const std::string& account, const std::string& secret,
                         const CaptchaQuestion& askCaptcha) override {
        times.push_back(clock_.Elapsed());
        if (unreachable > 0) {
            --unreachable;
            SignInAttempt attempt;
            attempt.result = SignInResult::kNoAnswer;
            return attempt;
        }
        return real_.SignIn(account, secret, askCaptcha);
    }

    int unreachable = 0;
    std::vector<double> times;

private:
    ScriptClock& clock_;
    PlatformSignIn real_;
};

class EngineSessionTest : public SignedInWorldTest {
protected:
    void SetUp() override {
        SignedInWorldTest::SetUp();
        RememberDemoAccount(account_);
        // Every game call the sandbox answered, in order, by method ("appframe", "canvas" for
        // the sign-in's pages).
        sandbox_->AddAnswerObserver([this](const sandbox::Request& request,
                                           std::optional<sandbox::FaultKind>) {
            std::string name = request.Param("method");
            if (name.empty()) {
                name = request.path.find("appframe") != std::string::npos ? "appframe" : "canvas";
            }
            std::lock_guard lock(callsMutex_);
            calls_.push_back(name);
            if (onCall_) {
                onCall_(request);
            }
        });
    }

    void RunFor(double seconds) {
        clock_.After(seconds, [this] { engine_.Quit(); });
        engine_.Start();
        engine_.Join();
    }

    size_t CountLogs(const std::string& text) const {
        const auto logs = view_.Logs();
        return static_cast<size_t>(std::count(logs.begin(), logs.end(), text));
    }

    std::vector<std::string> CallsFrom(size_t from) {
        std::lock_guard lock(callsMutex_);
        return {calls_.begin() + static_cast<std::ptrdiff_t>(std::min(from, calls_.size())),
                calls_.end()};
    }

    // Ends the account's platform sessions at once, as the platform does after a while.
    void EndSessionAt(double seconds) {
        clock_.After(seconds, [this] { sandbox_->login().EndSessions("10001"); });
    }

    std::mutex callsMutex_;
    std::vector<std::string> calls_;
    std::function<void(const sandbox::Request&)> onCall_;
    PersonView view_{[this] { return clock_.Elapsed(); }};
    AccountRecord account_{home_.root()};
    CountingRelogin relogin_{clock_, session_};
    GameEngine engine_{view_, clock_, account_, session_, &relogin_, &view_};
};

TEST_F(EngineSessionTest, AnEndedSessionIsRenewedWithTheRememberedHashAndPlayGoesOn) {
    EndSessionAt(2 * kHour);
    RunFor(6 * kHour);

    EXPECT_EQ(Inspect(engine_).ReloginCount(), 1);
    EXPECT_EQ(CountLogs(kExpired), 1u);
    EXPECT_EQ(CountLogs(kRenewed), 1u);
    EXPECT_EQ(sandbox_->login().LoginCount("10001"), 2);
    EXPECT_TRUE(view_.captchaRequests.empty());
    EXPECT_TRUE(view_.loginRequests.empty());
    EXPECT_FALSE(Inspect(engine_).PersonNeeded());
    // The refusal itself never reached the log: the call that met it went out again.
    const auto logs = view_.Logs();
    EXPECT_EQ(std::count_if(logs.begin(), logs.end(),
                            [](const std::string& line) {
                                return line.find("code：100") != std::string::npos;
                            }),
              0);
}

TEST_F(EngineSessionTest, AMoveCutByTheEndedSessionIsSentAgainOnceAndDoneOnce) {
    // The session ends right after the move's look into a friend's park: its placing meets
    // the refusal.
    std::atomic<bool> armed{false};
    std::atomic<size_t> ended{0};
    onCall_ = [&](const sandbox::Request& request) {
        if (armed && request.Param("method") == "user.scene" && request.Param("type") == "1") {
            armed = false;
            sandbox_->login().EndSessions("10001");
            ended = calls_.size();  // the look itself is recorded already
        }
    };
    size_t movesBefore = 0;
    clock_.After(kHour, [&] {
        movesBefore = view_.Logs().size();
        armed = true;
        engine_.Post(EngineMessage::MoveAll);
    });
    RunFor(kHour + 600);

    ASSERT_GT(ended, 0u) << "no move looked into a friend's park";
    const std::vector<std::string> after = CallsFrom(ended);
    ASSERT_GE(after.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(after.begin(), after.begin() + 5),
              (std::vector<std::string>{"park.placing", "appframe", "canvas",
                                        "application.statistics", "park.placing"}));
    EXPECT_EQ(Inspect(engine_).ReloginCount(), 1);

    // The car of the cut move parked once: one line for its move, and its place in the
    // world is the one the engine has.
    const auto logs = view_.Logs();
    const auto firstMove = std::find_if(
        logs.begin() + static_cast<std::ptrdiff_t>(movesBefore), logs.end(),
        [](const std::string& line) { return line.find("换停到") != std::string::npos; });
    ASSERT_NE(firstMove, logs.end());
    const std::string car = firstMove->substr(0, firstMove->find("换停到"));
    EXPECT_EQ(std::count_if(logs.begin() + static_cast<std::ptrdiff_t>(movesBefore), logs.end(),
                            [&](const std::string& line) { return line.rfind(car, 0) == 0; }),
              1)
        << car;
}

TEST_F(EngineSessionTest, ACaptchaAtReloginReachesTheViewAndItsAnswerSignsIn) {
    sandbox_->login().SetCaptchaOnRelogin(true);
    view_.answerCaptcha = [this](const CaptchaRequest&) -> std::optional<std::string> {
        return sandbox_->login().LastCaptchaAnswer("10001");
    };
    EndSessionAt(2 * kHour);
    RunFor(4 * kHour);

    ASSERT_EQ(view_.captchaRequests.size(), 1u);
    const CaptchaRequest& request = view_.captchaRequests.front();
    EXPECT_EQ(request.uin, 10001u);
    EXPECT_GT(request.captchaType.size(), kReadyCheckCodeLength);
    EXPECT_EQ(request.image.rfind("\x89PNG", 0), 0u) << "the image fetched for the login";
    EXPECT_EQ(Inspect(engine_).ReloginCount(), 1);
    EXPECT_EQ(sandbox_->login().LoginCount("10001"), 2);
}

TEST_F(EngineSessionTest, ACaptchaNobodyAnswersStopsReloginUntilStartedAgain) {
    sandbox_->login().SetCaptchaOnRelogin(true);
    EndSessionAt(2 * kHour);
    RunFor(8 * kHour);

    EXPECT_EQ(view_.captchaRequests.size(), 1u);
    EXPECT_EQ(relogin_.times.size(), 1u) << "no retries once a person is needed";
    EXPECT_TRUE(Inspect(engine_).PersonNeeded());
    EXPECT_EQ(Inspect(engine_).ReloginCount(), 0);
}

struct MissingHashCase {
    const char* name;
    std::optional<std::string> typed;  // what the person types
    bool signsIn;
};

void PrintTo(const MissingHashCase& c, std::ostream* out) {
    *out << c.name;
}

class EngineSessionNoHashTest : public EngineSessionTest,
                                public ::testing::WithParamInterface<MissingHashCase> {};

TEST_P(EngineSessionNoHashTest, WithoutAHashTheViewIsAskedToSignIn) {
    account_.Update([](AccountSettings& settings) { settings.hashs.clear(); });
    view_.password = GetParam().typed;
    EndSessionAt(2 * kHour);
    RunFor(8 * kHour);

    EXPECT_EQ(view_.loginRequests, std::vector<std::uint32_t>{10001});
    EXPECT_EQ(Inspect(engine_).ReloginCount(), GetParam().signsIn ? 1 : 0);
    EXPECT_EQ(Inspect(engine_).PersonNeeded(), !GetParam().signsIn);
    // The typed password is remembered as a hash, as the login window does.
    EXPECT_EQ(account_.Snapshot().hashs,
              GetParam().signsIn ? HashPassword("kelvarin-demo") : std::string());
}

INSTANTIATE_TEST_SUITE_P(Cases, EngineSessionNoHashTest,
                         ::testing::Values(MissingHashCase{"nobody", std::nullopt, false},
                                           MissingHashCase{"typed", "kelvarin-demo", true}),
                         [](const auto& param) { return std::string(param.param.name); });

// The answer comes from another thread after the question has returned, as from a window.
TEST_F(EngineSessionTest, AnAnswerGivenLaterFromAnotherThreadSignsIn) {
    account_.Update([](AccountSettings& settings) { settings.hashs.clear(); });
    std::thread person;
    view_.keepReply = [&](PersonQuestions::Reply reply) {
        person = std::thread([reply = std::move(reply)] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            reply("kelvarin-demo");
            reply("wrong");  // a second reply goes nowhere
        });
    };
    EndSessionAt(2 * kHour);
    RunFor(8 * kHour);
    person.join();

    EXPECT_EQ(view_.loginRequests, std::vector<std::uint32_t>{10001});
    EXPECT_EQ(Inspect(engine_).ReloginCount(), 1);
    EXPECT_EQ(account_.Snapshot().hashs, HashPassword("kelvarin-demo"));
}

// Nobody answers: a stop or a quit ends the engine's wait at once, as "nobody" would, so its
// owner ends it with a plain quit and join; a reply after that goes nowhere.
TEST_F(EngineSessionTest, AQuestionNobodyAnswersEndsWithAStopOrAQuit) {
    for (const bool stop : {true, false}) {
        SCOPED_TRACE(stop ? "stop" : "quit");
        AccountRecord account;
        RememberDemoAccount(account);
        account.Update([](AccountSettings& settings) { settings.hashs.clear(); });
        PersonView view{[this] { return clock_.Elapsed(); }};
        std::mutex mutex;
        std::condition_variable asked;
        PersonQuestions::Reply kept;
        view.keepReply = [&](PersonQuestions::Reply reply) {
            std::lock_guard lock(mutex);
            kept = std::move(reply);
            asked.notify_all();
        };
        GameEngine engine(view, clock_, account, session_, &relogin_, &view);
        clock_.After(clock_.Elapsed() + 2 * kHour,
                     [this] { sandbox_->login().EndSessions("10001"); });
        engine.Start();
        {
            std::unique_lock lock(mutex);
            ASSERT_TRUE(asked.wait_for(lock, std::chrono::seconds(30), [&] { return !!kept; }));
        }
        const auto personNeededLogged = [&] {
            const auto logs = view.Logs();
            return std::count(logs.begin(), logs.end(),
                              "需要人工登录, 已停止自动重新登录, 请点击“开始”重试 ...") == 1;
        };
        if (stop) {
            engine.Post(EngineMessage::Stop);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!personNeededLogged() && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        engine.Quit();
        engine.Join();
        kept("kelvarin-demo");

        EXPECT_TRUE(personNeededLogged());
        EXPECT_TRUE(Inspect(engine).PersonNeeded());
        EXPECT_EQ(Inspect(engine).ReloginCount(), 0);
        EXPECT_EQ(view.loginRequests, std::vector<std::uint32_t>{10001});
    }
}

TEST_F(EngineSessionTest, AWrongPasswordIsNeverTriedAgainByItself) {
    account_.Update([](AccountSettings& settings) { settings.hashs = HashPassword("wrong"); });
    EndSessionAt(2 * kHour);
    RunFor(12 * kHour);

    EXPECT_EQ(relogin_.times.size(), 1u);
    EXPECT_EQ(view_.loginRequests.size(), 1u) << "a person is asked";
    EXPECT_TRUE(Inspect(engine_).PersonNeeded());
    EXPECT_EQ(sandbox_->login().LoginCount("10001"), 1);
    EXPECT_EQ(account_.Snapshot().hashs, HashPassword("wrong")) << "nothing else was saved";
}

TEST_F(EngineSessionTest, AnUnreachablePlatformIsTriedAgainWithDoublingWaitsAndTheQueueResumes) {
    relogin_.unreachable = 7;
    std::vector<ActionKind> queued;
    const auto dues = [&] {
        std::vector<ActionKind> kinds;
        for (const auto& record : Inspect(engine_).scheduledActions()) {
            kinds.push_back(record->kind);
        }
        return kinds;
    };
    EndSessionAt(2 * kHour);
    clock_.After(2 * kHour + 30, [&] { queued = dues(); });
    std::vector<ActionKind> resumed;
    clock_.After(8 * kHour, [&] { resumed = dues(); });
    RunFor(9 * kHour);

    ASSERT_EQ(relogin_.times.size(), 8u);
    std::vector<double> waits;
    for (size_t i = 1; i < relogin_.times.size(); ++i) {
        waits.push_back(relogin_.times[i] - relogin_.times[i - 1]);
    }
    const std::vector<double> expected = {60, 120, 240, 480, 960, 1800, 1800};
    ASSERT_EQ(waits.size(), expected.size());
    for (size_t i = 0; i < waits.size(); ++i) {
        EXPECT_GE(waits[i], expected[i]) << i;
        EXPECT_LT(waits[i], expected[i] + 3) << i;
    }
    EXPECT_EQ(Inspect(engine_).ReloginCount(), 1);
    // The queue was kept while the engine waited, not built anew: the same periodic kinds.
    ASSERT_FALSE(queued.empty());
    std::vector<ActionKind> periodicBefore;
    std::vector<ActionKind> periodicAfter;
    for (const auto kind : queued) {
        if (kind != ActionKind::MoveCar) {
            periodicBefore.push_back(kind);
        }
    }
    for (const auto kind : resumed) {
        if (kind != ActionKind::MoveCar) {
            periodicAfter.push_back(kind);
        }
    }
    std::sort(periodicBefore.begin(), periodicBefore.end());
    std::sort(periodicAfter.begin(), periodicAfter.end());
    EXPECT_EQ(periodicAfter, periodicBefore);
}

// A week in a crowded world whose platform login lasts a day plays as well as the same week
// with a login that never ends, signing in again once a day.
TEST(EngineSessionWeekTest, ADailyLoginCostsNoPlay) {
    constexpr double kWeek = 7 * kDay;
    const auto utilization = [](const Json::Value& statistics) {
        return statistics["earnedMinutes"].asDouble() / statistics["possibleMinutes"].asDouble();
    };
    double endless = 0;
    {
        week::PlayOptions options;
        options.world = week::World::kCrowded;
        week::PlayRun run(options);
        ASSERT_TRUE(run.ready()) << run.error();
        run.Run(kWeek);
        endless = utilization(run.Statistics());
    }
    week::PlayOptions options;
    options.world = week::World::kCrowded;
    options.sessionHours = 24;
    week::PlayRun run(options);
    ASSERT_TRUE(run.ready()) << run.error();
    run.Run(kWeek);

    EXPECT_NEAR(utilization(run.Statistics()), endless, 0.002);
    // The login of the start, then one a day.
    EXPECT_EQ(Inspect(run.engine()).ReloginCount(), 6);
    EXPECT_EQ(run.sandbox().login().LoginCount("10001"), 7);
    EXPECT_FALSE(Inspect(run.engine()).PersonNeeded());
}

}  // namespace
}  // namespace kelvarin::test
