#include "notify/notifier.h"

#include <condition_variable>
#include <thread>

namespace kelvarin::notify {

class Notifier::Worker {
public:
    Worker(std::unique_ptr<NoticeChannel> channel, const Limits& limits, const Log& log)
        : channel_(std::move(channel)), limits_(limits), log_(log) {
        thread_ = std::thread([this] { Work(); });
    }
    ~Worker() {
        {
            std::lock_guard lock(mutex_);
            ending_ = true;
        }
        abandon_ = true;
        changed_.notify_all();
        thread_.join();
    }

    void Queue(const Notice& notice) {
        {
            std::lock_guard lock(mutex_);
            if (queue_.size() >= limits_.mostQueued) {
                Say("notice " + std::string(NoticeEventName(notice.event)) + " for " +
                    channel_->Describe() + " dropped: " + std::to_string(queue_.size()) +
                    " notices wait for it already");
                return;
            }
            queue_.push_back(notice);
        }
        changed_.notify_all();
    }

    bool WaitIdle(std::chrono::steady_clock::time_point until) {
        std::unique_lock lock(mutex_);
        return changed_.wait_until(lock, until, [this] { return queue_.empty() && !busy_; });
    }

    ChannelCount Count() const {
        std::lock_guard lock(mutex_);
        return {channel_->Name(), sent_, failed_};
    }

private:
    void Say(const std::string& line) const {
        if (log_) {
            log_(line);
        }
    }

    void Work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return ending_ || !queue_.empty(); });
            if (ending_) {
                return;
            }
            const Notice notice = queue_.front();
            queue_.pop_front();
            busy_ = true;
            lock.unlock();
            const bool delivered = Deliver(notice);
            lock.lock();
            ++(delivered ? sent_ : failed_);
            busy_ = false;
            changed_.notify_all();
        }
    }

    // Called without the lock; the back-off waits end early when the worker ends.
    bool Deliver(const Notice& notice) {
        const std::string what = std::string("notice ") + NoticeEventName(notice.event) +
                                 " for account " + std::to_string(notice.account);
        for (int attempt = 1; attempt <= limits_.attempts; ++attempt) {
            std::string why;
            if (channel_->Deliver(notice, abandon_, why)) {
                Say(what + " sent by " + channel_->Describe());
                return true;
            }
            const bool last = attempt == limits_.attempts;
            if (last || abandon_) {
                Say(what + ": " + channel_->Describe() + " failed: " + why + "; given up after " +
                    std::to_string(attempt) + (attempt == 1 ? " attempt" : " attempts"));
                return false;
            }
            const std::size_t step = std::min<std::size_t>(static_cast<std::size_t>(attempt - 1),
                                                           limits_.backoff.size() - 1);
            const auto pause =
                limits_.backoff.empty() ? std::chrono::milliseconds{0} : limits_.backoff[step];
            Say(what + ": " + channel_->Describe() + " failed: " + why + " (attempt " +
                std::to_string(attempt) + " of " + std::to_string(limits_.attempts) +
                ", again in " + std::to_string((pause.count() + 999) / 1000) + " s)");
            std::unique_lock lock(mutex_);
            if (changed_.wait_for(lock, pause, [this] { return ending_; })) {
                return false;
            }
        }
        return false;
    }

    const std::unique_ptr<NoticeChannel> channel_;
    const Limits& limits_;
    const Log& log_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Notice> queue_;  // by mutex_
    bool busy_ = false;         // by mutex_
    bool ending_ = false;       // by mutex_
    std::int64_t sent_ = 0;     // by mutex_
    std::int64_t failed_ = 0;   // by mutex_
    std::atomic<bool> abandon_{false};
    std::thread thread_;
};

Notifier::Notifier(std::vector<std::unique_ptr<NoticeChannel>> channels, Limits limits, Log log,
                   Now now)
    : limits_(std::move(limits)),
      log_(std::move(log)),
      now_(now ? std::move(now) : Now([] { return std::chrono::steady_clock::now(); })) {
    for (auto& channel : channels) {
        workers_.push_back(std::make_unique<Worker>(std::move(channel), limits_, log_));
    }
}

Notifier::~Notifier() {
    workers_.clear();
}

bool Notifier::Post(const Notice& notice) {
    if (workers_.empty()) {
        return false;
    }
    {
        std::lock_guard lock(mutex_);
        if (notice.event != NoticeEvent::kDailySummary) {
            const auto told = lastTold_.find(notice.account);
            if (told != lastTold_.end() && told->second.first == notice.event &&
                told->second.second == notice.reason) {
                return false;
            }
        }
        const auto now = now_();
        while (!sentLastHour_.empty() && now - sentLastHour_.front() >= std::chrono::hours{1}) {
            sentLastHour_.pop_front();
        }
        if (sentLastHour_.size() >= limits_.perHour) {
            if (!ceilingSaid_ && log_) {
                log_("notices: " + std::to_string(limits_.perHour) +
                     " sent in the last hour, the ceiling; " + NoticeEventName(notice.event) +
                     " for account " + std::to_string(notice.account) +
                     " and further ones are dropped until the hour is over");
            }
            ceilingSaid_ = true;
            return false;
        }
        ceilingSaid_ = false;
        sentLastHour_.push_back(now);
        if (notice.event != NoticeEvent::kDailySummary) {
            lastTold_[notice.account] = {notice.event, notice.reason};
        }
    }
    for (const auto& worker : workers_) {
        worker->Queue(notice);
    }
    return true;
}

void Notifier::Forget(std::uint32_t account) {
    std::lock_guard lock(mutex_);
    lastTold_.erase(account);
}

void Notifier::Flush(std::chrono::milliseconds most) {
    const auto until = std::chrono::steady_clock::now() + most;
    for (const auto& worker : workers_) {
        worker->WaitIdle(until);
    }
}

std::vector<ChannelCount> Notifier::Counts() const {
    std::vector<ChannelCount> counts;
    for (const auto& worker : workers_) {
        counts.push_back(worker->Count());
    }
    return counts;
}

}  // namespace kelvarin::notify
