// What the runner tells a person, and the settings and token it does so with.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <mutex>

#include "cli/cli_notices.h"
#include "scoped_temp_home.h"
#include "settings/app_config.h"

namespace kelvarin::cli {
namespace {

using namespace std::chrono_literals;

// Feeds counters and a hand-set clock to a NoticeWatch and compares what it tells with expected
// text. The tests change counters_ or clock_, then call Check(), which hands its notices to
// notifier_; Told() flushes that and reads them back from the Recorder at its end. Nothing is told
// between checks, so each change that matters needs a Check() before the next one hides it. The
// last two tests need no watch: they use a temporary home folder to try how saved settings join
// command-line options, and how the answer page's token is made, kept and refused.
class ManualClock final : public Clock {
public:
    TimePoint Now() const override { return now; }
    // Sleeping moves the clock on at once, so waiting code costs a test no real time.
    void SleepFor(Duration duration) override { now += duration; }
    // Neither blocks nor looks at the deadline: the caller gets the condition as it stands now,
    // with its lock still held.
    bool WaitUntil(std::condition_variable&, std::unique_lock<std::mutex>&, TimePoint,
                   const std::function<bool()>& done) override {
        return done();
    }
    // 2023-11-14 22:13:20 UTC. Public, so that a test can move time between two checks.
    TimePoint now{std::chrono::seconds{1'700'000'000}};
};

class Recorder final : public notify::NoticeChannel {
public:
    std::string Name() const override { return "webhook1"; }
    std::string Describe() const override { return "webhook1 (test)"; }
    bool Deliver(const notify::Notice& notice, const std::atomic<bool>&, std::string&) override {
        std::lock_guard lock(mutex);
        seen.push_back(notice);
        return true;
    }
    // Gives "event: reason", then a space and the link if there is one. The lock is the one
    // Deliver() takes, so a notice arriving meanwhile cannot disturb the loop.
    std::vector<std::string> Events() {
        std::lock_guard lock(mutex);
        std::vector<std::string> events;
        for (const notify::Notice& notice : seen) {
            events.push_back(std::string(notify::NoticeEventName(notice.event)) + ": " +
                             notice.reason + (notice.link.empty() ? "" : " " + notice.link));
        }
        return events;
    }
    std::mutex mutex;
    std::vector<notify::Notice> seen;
};

class NoticeWatchTest : public ::testing::Test {
protected:
    NoticeWatchTest() {
        auto channel = std::make_unique<Recorder>();
        // Taken before the move below, as the notifier then owns the recorder; the pointer is good
        // for as long as notifier_ lives.
        recorder_ = channel.get();
        std::vector<std::unique_ptr<notify::NoticeChannel>> channels;
        channels.push_back(std::move(channel));
        notifier_ = std::make_unique<notify::Notifier>(std::move(channels),
                                                       notify::Notifier::Limits{}, nullptr);
        NoticeWatch::Setup setup;
        setup.account = 10002;
        // The watch gets plain pointers to members declared before it, so they are destroyed after
        // it.
        setup.counters = &counters_;
        setup.notifier = notifier_.get();
        setup.desk = &desk_;
        setup.linkBase = "https://phone.example/k0/";
        setup.dailySummary = true;
        setup.threaded = false;
        watch_ = std::make_unique<NoticeWatch>(setup);
    }
    // Waits up to five seconds for delivery. The recorder is not emptied, so a second call returns
    // the earlier notices again.
    std::vector<std::string> Told() {
        notifier_->Flush(5s);
        return recorder_->Events();
    }
    void Play() { counters_.Publish(EngineState::kPlaying, true, 0, 3, 2, 2); }

    ManualClock clock_;
    // Holds on to the clock above, which must therefore be declared first.
    EngineCounters counters_{clock_};
    notify::QuestionDesk desk_;
    Recorder* recorder_ = nullptr;
    std::unique_ptr<notify::Notifier> notifier_;
    std::unique_ptr<NoticeWatch> watch_;
};

TEST_F(NoticeWatchTest, APersonNeededIsToldOnceWithTheLinkAndTheEndOfTheNeedToo) {
    Play();
    counters_.CountCall(CallResult::kOk);
    watch_->Check();
    // Opened before the check that tells of the need, so that the notice's link can carry this
    // code.
    const std::string code = desk_.Open();
    counters_.PersonNeeded("a captcha to sign in");
    watch_->Check();
    watch_->Check();  // still needed: not told again
    // Playing again is what ends the need; the next check tells so and spends the code.
    Play();
    watch_->Check();
    EXPECT_EQ(
        Told(),
        (std::vector<std::string>{
            "person_needed: a captcha to sign in https://phone.example/k0/answer?code=" + code,
            "person_no_longer_needed: signed in again"}));
    // The question's code is spent with the need.
    EXPECT_TRUE(desk_.Spent(code));
}

TEST_F(NoticeWatchTest, UnhealthyAsLongAsHealthCountsItAndAgainAfterARecovery) {
    Play();
    counters_.CountCall(CallResult::kOk);
    counters_.CountCall(CallResult::kTransport);
    // 20 minutes without a good answer are still healthy; the 11 added below make 31 and bring the
    // first notice.
    clock_.now += 20min;
    watch_->Check();
    EXPECT_TRUE(Told().empty());
    clock_.now += 11min;
    watch_->Check();
    // Now 36 minutes, but the same bad spell, so nothing more is told.
    clock_.now += 5min;
    watch_->Check();
    // A good answer ends the spell and restarts the count. The recovery itself sends no notice,
    // which is why two are expected in all, both saying 31 minutes.
    counters_.CountCall(CallResult::kOk);
    watch_->Check();
    counters_.CountCall(CallResult::kTransport);
    clock_.now += 31min;
    watch_->Check();
    const auto told = Told();
    ASSERT_EQ(told.size(), 2u);
    // rfind with position 0 matches at the start only, leaving the rest of the text free.
    EXPECT_EQ(told[0].rfind("unhealthy: no good answer from the game for 31 minutes", 0), 0u)
        << told[0];
    EXPECT_EQ(told[1].rfind("unhealthy: no good answer from the game for 31 minutes", 0), 0u)
        << told[1];
}

TEST_F(NoticeWatchTest, TheDaysFiguresAtMidnight) {
    clock_.now = Clock::TimePoint{std::chrono::seconds{1'700'000'000}};
    Play();
    counters_.CountCall(CallResult::kOk);
    // A check on the first day, before any earnings, so that the next one can see the day has
    // changed.
    watch_->Check();
    counters_.CountEarning(EarningEvent::kMove, 300, 10);
    counters_.CountEarning(EarningEvent::kMove, 200, 10);
    clock_.now += 24h;
    // Without a fresh good answer the last would be 24 hours old, and an unhealthy notice would
    // join the summary.
    counters_.CountCall(CallResult::kOk);
    Play();
    watch_->Check();
    ASSERT_EQ(Told().size(), 1u);
    // Read from the recorder directly, since Events() leaves the figures out. Gold is 300 + 200 =
    // 500 from two moves.
    const notify::Notice notice = recorder_->seen.at(0);
    EXPECT_EQ(notice.event, notify::NoticeEvent::kDailySummary);
    EXPECT_EQ(notice.figures.at("gold"), "500");
    EXPECT_EQ(notice.figures.at("moves"), "2");
    EXPECT_EQ(notice.figures.at("utilization"), "1.0000");
}

TEST(CliNotices, SettingsAndOptionsTogetherAndTheirProblems) {
    test::ScopedTempHome home;
    AppConfig config;
    // One webhook is saved and another comes from the options below: they add up to two, neither
    // replacing the other.
    config.notices.webhooks.push_back({"http://127.0.0.1:9/a", "", "application/json", "", false});
    ASSERT_TRUE(SaveAppConfig(home.root(), config));
    const auto templateFile = home.root() / "hook.json";
    std::ofstream(templateFile) << "{\"t\":\"{{texts}}\"}";

    Options options;
    options.notifyWebhooks = {"http://127.0.0.1:9/b"};
    options.notifyCommands = {"/usr/bin/true"};
    std::string error;
    auto settings = NoticeSettingsFor(options, home.root(), error);
    ASSERT_TRUE(settings) << error;
    EXPECT_EQ(settings->webhooks.size(), 2u);
    EXPECT_EQ(settings->commands.size(), 1u);

    // The template's {{texts}} is no known field, and the e-mail address has no server to go with
    // it. Both problems must be in the one error text, so the checks do not stop at the first.
    options.webhookTemplateFile = templateFile.string();
    options.notifyEmails = {"me@example.org"};
    EXPECT_FALSE(NoticeSettingsFor(options, home.root(), error));
    EXPECT_NE(error.find("webhook 2: the template names the unknown field {{texts}}"),
              std::string::npos)
        << error;
    EXPECT_NE(error.find("e-mail 1: the server is no smtp:// or smtps:// URL"), std::string::npos)
        << error;
}

TEST(CliNotices, TheAnswerPagesTokenIsMadeForItsOwnerOnly) {
    test::ScopedTempHome home;
    Options options;
    std::string error;
    const auto token = AnswerPageToken(options, home.root(), error);
    ASSERT_TRUE(token) << error;
    EXPECT_EQ(token->size(), 48u);
    struct stat info {};
    // The token file appears in the home folder although no option named it.
    ASSERT_EQ(::stat((home.root() / "answer-page.token").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(AnswerPageToken(options, home.root(), error), token);  // kept, not made again

    ::chmod((home.root() / "answer-page.token").c_str(), 0644);
    // A token file that others can read is refused, not repaired, and the message must not give
    // the token away.
    EXPECT_FALSE(AnswerPageToken(options, home.root(), error));
    EXPECT_NE(error.find("may be read or written by others"), std::string::npos) << error;
    EXPECT_EQ(error.find(*token), std::string::npos);

    // A token file named by option must exist already; unlike the default one, it is not made.
    options.answerTokenFile = (home.root() / "missing").string();
    EXPECT_FALSE(AnswerPageToken(options, home.root(), error));
    EXPECT_NE(error.find("does not exist"), std::string::npos) << error;
}

}  // namespace
}  // namespace kelvarin::cli
