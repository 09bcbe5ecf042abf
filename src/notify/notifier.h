#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "notify/notice.h"

namespace kelvarin::notify {

// One way of reaching a person. Deliver runs on the channel's own thread, one notice at a
// time, and gives up within its own time limit, or soon after `abandon` turns true.
class NoticeChannel {
public:
    virtual ~NoticeChannel() = default;
    // The metric's label: "webhook1", "email1", "command2".
    virtual std::string Name() const = 0;
    // For the log: the name and where it goes, without any secret ("webhook1 (https://host)").
    virtual std::string Describe() const = 0;
    // True when delivered; otherwise why, in a few words that hold no secret.
    virtual bool Deliver(const Notice& notice, const std::atomic<bool>& abandon,
                         std::string& why) = 0;
};

// How many notices a channel delivered and gave up on, for /metrics.
struct ChannelCount {
    std::string channel;
    std::int64_t sent = 0;
    std::int64_t failed = 0;
};

// Sends notices through every channel at once, each on a thread of its own, so that a
// channel that stalls holds neither play nor the other channels. A channel that fails is
// tried again after a back-off and, at the end, logged; nothing stops play. One notice per
// event and account until it changes, and no more than a ceiling in any hour.
class Notifier {
public:
    struct Limits {
        std::uint32_t perHour = 12;
        int attempts = 3;  // per channel and notice
        std::vector<std::chrono::milliseconds> backoff{std::chrono::seconds{5},
                                                       std::chrono::seconds{30}};
        std::size_t mostQueued = 16;  // per channel; further notices are dropped and logged
    };
    using Log = std::function<void(const std::string& line)>;
    using Now = std::function<std::chrono::steady_clock::time_point()>;

    Notifier(std::vector<std::unique_ptr<NoticeChannel>> channels, Limits limits, Log log,
             Now now = {});
    ~Notifier();
    Notifier(const Notifier&) = delete;
    Notifier& operator=(const Notifier&) = delete;

    // Queues the notice for every channel and returns at once. False when it is not sent:
    // the same event and reason as the account's last notice, or the hour's ceiling reached.
    bool Post(const Notice& notice);
    // Forgets the account's last notice, so that the same event is told again: the state it
    // told of has ended (the account plays well again).
    void Forget(std::uint32_t account);

    // Waits until every channel has worked off its queue, or at most `most`: for a program
    // that ends and wants its last notice out.
    void Flush(std::chrono::milliseconds most);

    std::vector<ChannelCount> Counts() const;
    bool HasChannels() const { return !workers_.empty(); }

private:
    class Worker;

    const Limits limits_;
    const Log log_;
    const Now now_;
    std::vector<std::unique_ptr<Worker>> workers_;
    mutable std::mutex mutex_;
    std::map<std::uint32_t, std::pair<NoticeEvent, std::string>> lastTold_;  // by mutex_
    std::deque<std::chrono::steady_clock::time_point> sentLastHour_;         // by mutex_
    bool ceilingSaid_ = false;                                               // by mutex_
};

}  // namespace kelvarin::notify
