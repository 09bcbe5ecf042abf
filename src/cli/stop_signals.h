#pragma once

#include <signal.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace kelvarin::cli {

// Takes SIGINT and SIGTERM away from their default of ending the process: while an object
// lives, the first one calls onStop (on a watcher thread of its own) so that the engine can
// be stopped cleanly; a second one ends the process at once. Make it before any other
// thread, so that every thread made later leaves the signals to the watcher.
class StopSignals {
public:
    explicit StopSignals(std::function<void()> onStop);
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // What a stop does from now on: the start and the engine's run stop in different ways.
    void SetOnStop(std::function<void()> onStop);

    // Writes the one line that says the program stopped, and which signal stopped it, to
    // standard error. Called once the stop is done, by whoever did it.
    void SayStopped() const;

private:
    void Watch();

    std::mutex mutex_;
    std::function<void()> onStop_;
    sigset_t watched_{};
    sigset_t previous_{};
    std::atomic<bool> ending_{false};
    std::atomic<int> stopSignal_{0};  // the signal of the stop asked for; 0 before it
    std::thread watcher_;
};

}  // namespace kelvarin::cli
