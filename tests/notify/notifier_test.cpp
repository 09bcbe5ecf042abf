// The notifier: one notice per event and account until it changes, a ceiling per hour,
// retries with a back-off, and a channel that stalls holding nothing else up.
#include "notify/notifier.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace kelvarin::notify {
namespace {

using namespace std::chrono_literals;

// Records what it is given; fails its first `failures` deliveries; a stalling one waits until
// it is abandoned.
class FakeChannel final : public NoticeChannel {
public:
    FakeChannel(std::string name, int failures = 0, bool stall = false)
        : name_(std::move(name)), failures_(failures), stall_(stall) {}
    std::string Name() const override { return name_; }
    // The log lines carry this text, while Counts() goes by the plain name.
    std::string Describe() const override { return name_ + " (fake)"; }
    bool Deliver(const Notice& notice, const std::atomic<bool>& abandon,
                 std::string& why) override {
        // The stall comes before the lock is taken, so delivered() and attempts() stay usable
        // meanwhile. It polls the flag each millisecond and is not counted as an attempt.
        if (stall_) {
            while (!abandon) {
                std::this_thread::sleep_for(1ms);
            }
            why = "abandoned";
            return false;
        }
        std::lock_guard lock(mutex_);
        ++attempts_;
        // With failures = 1 the first call fails and the second is recorded; with 100 the channel
        // outlasts the three attempts the notifier makes.
        if (failures_ > 0) {
            --failures_;
            why = "HTTP status 503";
            return false;
        }
        delivered_.push_back(notice);
        return true;
    }
    // Returns a copy made under the lock, so a test can look at it while deliveries go on.
    std::vector<Notice> delivered() const {
        std::lock_guard lock(mutex_);
        return delivered_;
    }
    int attempts() const {
        std::lock_guard lock(mutex_);
        return attempts_;
    }

private:
    const std::string name_;
    mutable std::mutex mutex_;
    int failures_;
    // Read without the lock, which is fine for a const member.
    const bool stall_;
    int attempts_ = 0;
    std::vector<Notice> delivered_;
};

// Collects the notifier's log under a lock, since lines may come from other threads than the
// test's. Each test declares it before the notifier, so it is destroyed after it.
struct Lines {
    std::mutex mutex;
    std::vector<std::string> lines;
    // The returned function keeps `this`, so the object must neither move nor end while a notifier
    // can still log.
    Notifier::Log log() {
        return [this](const std::string& line) {
            std::lock_guard lock(mutex);
            lines.push_back(line);
        };
    }
    std::string all() {
        std::lock_guard lock(mutex);
        std::string text;
        for (const std::string& line : lines) {
            text += line + "\n";
        }
        return text;
    }
};

Notice Need(std::uint32_t account, const std::string& reason) {
    Notice notice;
    notice.event = NoticeEvent::kPersonNeeded;
    notice.account = account;
    notice.reason = reason;
    return notice;
}

// Back-offs of milliseconds keep the retry tests short. Two waits go with three attempts: one at
// once, one after 1 ms, one after 2 ms.
Notifier::Limits Fast() {
    Notifier::Limits limits;
    limits.backoff = {1ms, 2ms};
    return limits;
}

TEST(NotifierTest, OneNoticePerEventAndAccountUntilItChanges) {
    auto channel = std::make_unique<FakeChannel>("webhook1");
    // Taken before the move: the notifier then owns the channel, so this pointer holds only as
    // long as the notifier lives.
    FakeChannel* seen = channel.get();
    std::vector<std::unique_ptr<NoticeChannel>> channels;
    channels.push_back(std::move(channel));
    Lines lines;
    Notifier notifier(std::move(channels), Fast(), lines.log());

    EXPECT_TRUE(notifier.Post(Need(10002, "a captcha to sign in")));
    EXPECT_FALSE(notifier.Post(Need(10002, "a captcha to sign in")));  // the same: not again
    EXPECT_TRUE(notifier.Post(Need(10001, "a captcha to sign in")));   // another account
    Notice over = Need(10002, "signed in again");
    over.event = NoticeEvent::kPersonNoLongerNeeded;
    EXPECT_TRUE(notifier.Post(over));
    EXPECT_TRUE(notifier.Post(Need(10002, "a captcha to sign in")));  // a new need
    // Forgetting the account drops what was last posted for it, so the same need goes out again
    // although nothing changed.
    notifier.Forget(10002);
    EXPECT_TRUE(notifier.Post(Need(10002, "a captcha to sign in")));
    // Post does not wait for the delivery, so the counts below are settled only after the flush.
    notifier.Flush(5s);
    // Six posts, of which the one repeat was refused.
    EXPECT_EQ(seen->delivered().size(), 5u);
    EXPECT_EQ(notifier.Counts().at(0).sent, 5);
    EXPECT_NE(lines.all().find("notice person_needed for account 10002 sent by webhook1 (fake)"),
              std::string::npos)
        << lines.all();
}

TEST(NotifierTest, NoMoreThanTheCeilingInAnyHourAndSaysSoOnce) {
    std::vector<std::unique_ptr<NoticeChannel>> channels;
    channels.push_back(std::make_unique<FakeChannel>("command1"));
    // Ten hours past the clock's zero, so that looking back one hour does not reach before it.
    auto now = std::chrono::steady_clock::time_point{} + 10h;
    Notifier::Limits limits = Fast();
    limits.perHour = 2;
    Lines lines;
    // The clock function reads `now` by reference, so adding to `now` moves the notifier's time
    // without any waiting.
    Notifier notifier(std::move(channels), limits, lines.log(), [&now] { return now; });
    // Every reason differs, so the rule against repeats does not apply and the refusals come from
    // the ceiling alone.
    EXPECT_TRUE(notifier.Post(Need(1, "one")));
    EXPECT_TRUE(notifier.Post(Need(1, "two")));
    EXPECT_FALSE(notifier.Post(Need(1, "three")));
    EXPECT_FALSE(notifier.Post(Need(1, "four")));
    // 61 minutes put both sent notices outside the last hour, which makes room again.
    now += 61min;
    EXPECT_TRUE(notifier.Post(Need(1, "five")));
    notifier.Flush(5s);
    const std::string text = lines.all();
    const std::size_t said = text.find("2 sent in the last hour, the ceiling");
    ASSERT_NE(said, std::string::npos) << text;
    // "the ceiling" begins 25 characters into the match and ends at 36, so a search from 40 on can
    // only find a second mention.
    EXPECT_EQ(text.find("the ceiling", said + 40), std::string::npos) << "said twice:\n" << text;
}

TEST(NotifierTest, AFailingChannelIsTriedAgainThenGivenUpAndLogged) {
    auto flaky = std::make_unique<FakeChannel>("webhook1", 1);
    auto broken = std::make_unique<FakeChannel>("webhook2", 100);
    FakeChannel* flakySeen = flaky.get();
    FakeChannel* brokenSeen = broken.get();
    std::vector<std::unique_ptr<NoticeChannel>> channels;
    channels.push_back(std::move(flaky));
    channels.push_back(std::move(broken));
    Lines lines;
    Notifier notifier(std::move(channels), Fast(), lines.log());
    notifier.Post(Need(10002, "a captcha to sign in"));
    notifier.Flush(5s);
    EXPECT_EQ(flakySeen->delivered().size(), 1u);
    EXPECT_EQ(flakySeen->attempts(), 2);
    EXPECT_EQ(brokenSeen->attempts(), 3);
    const auto counts = notifier.Counts();
    // Counts() keeps the order in which the channels were handed over. A notice counts as failed
    // once, when it is given up, not once per attempt: three attempts make one failure.
    EXPECT_EQ(counts[0].channel, "webhook1");
    EXPECT_EQ(counts[0].sent, 1);
    EXPECT_EQ(counts[1].failed, 1);
    const std::string text = lines.all();
    // The log gives the wait in whole seconds, so the 1 ms used here is shown as 1 s.
    EXPECT_NE(text.find("webhook1 (fake) failed: HTTP status 503 (attempt 1 of 3, again in 1 s)"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("webhook2 (fake) failed: HTTP status 503; given up after 3 attempts"),
              std::string::npos)
        << text;
}

TEST(NotifierTest, AStallingChannelHoldsNeitherTheOthersNorTheEnd) {
    auto stalled = std::make_unique<FakeChannel>("email1", 0, true);
    auto quick = std::make_unique<FakeChannel>("webhook1");
    FakeChannel* quickSeen = quick.get();
    std::vector<std::unique_ptr<NoticeChannel>> channels;
    channels.push_back(std::move(stalled));
    channels.push_back(std::move(quick));
    {
        Notifier notifier(std::move(channels), Fast(), {});
        EXPECT_TRUE(notifier.Post(Need(10002, "a captcha to sign in")));  // returns at once
        // Waits in steps of 1 ms, up to 2000 of them, for the quick channel. If the stalled
        // channel, which was added first, held up the other, the list would stay empty and the
        // check below would fail.
        for (int i = 0; i < 2000 && quickSeen->delivered().empty(); ++i) {
            std::this_thread::sleep_for(1ms);
        }
        EXPECT_EQ(quickSeen->delivered().size(), 1u);
        notifier.Flush(50ms);  // bounded although email1 never ends by itself
    }                          // and the destructor abandons it
}

}  // namespace
}  // namespace kelvarin::notify
