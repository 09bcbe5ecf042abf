#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

namespace kelvarin {

// A person's answer on its way to the engine: filled once from whichever thread the person
// answered on, and waited for on the engine's. Giving it up ends the wait unanswered, and an
// answer that comes later is dropped. Shared between the engine and the reply it handed out,
// so a reply that outlives the engine fills nothing that is gone.
class PendingAnswer {
public:
    // The first of Fill and GiveUp counts; the rest do nothing.
    void Fill(std::optional<std::string> answer) {
        {
            std::lock_guard lock(mutex_);
            if (done_) {
                return;
            }
            done_ = true;
            answer_ = std::move(answer);
        }
        changed_.notify_all();
    }
    void GiveUp() { Fill(std::nullopt); }

    // The answer once filled; nothing when given up.
    std::optional<std::string> Wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return done_; });
        return answer_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false;
    std::optional<std::string> answer_;
};

}  // namespace kelvarin
