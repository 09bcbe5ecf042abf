/*
 * Turns SIGINT and SIGTERM into a call of a replaceable callback on a dedicated thread. The
 * constructor blocks the signals and starts the watcher, which collects them with sigwait; the
 * destructor wakes it with SIGUSR1 and joins it. The callback runs on the watcher itself, so a
 * second signal is seen only once the callback has returned.
 */
#include "cli/stop_signals.h"

#include <pthread.h>

#include <cstdlib>
#include <iostream>

namespace kelvarin::cli {

namespace {

// Sent to the watcher by its owner to end it.
constexpr int kWake = SIGUSR1;

}  // namespace

StopSignals::StopSignals(std::function<void()> onStop) : onStop_(std::move(onStop)) {
    sigemptyset(&watched_);
    sigaddset(&watched_, SIGINT);
    sigaddset(&watched_, SIGTERM);
    sigaddset(&watched_, kWake);
    // Must come before the thread is made, as the watcher inherits this mask and sigwait needs its
    // signals blocked.
    pthread_sigmask(SIG_BLOCK, &watched_, &previous_);
    watcher_ = std::thread([this] { Watch(); });
}

StopSignals::~StopSignals() {
    // Set before the wake signal is sent, or Watch could ignore that signal and the join would
    // hang.
    ending_ = true;
    pthread_kill(watcher_.native_handle(), kWake);
    watcher_.join();
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

void StopSignals::SetOnStop(std::function<void()> onStop) {
    std::lock_guard lock(mutex_);
    onStop_ = std::move(onStop);
}

void StopSignals::SayStopped() const {
    const int signal = stopSignal_.load();
    std::cerr << "kelvarin-cli: stopped"
              << (signal == SIGINT    ? " by SIGINT"
                  : signal == SIGTERM ? " by SIGTERM"
                                      : "")
              << std::endl;
}

void StopSignals::Watch() {
    bool stopping = false;
    for (;;) {
        int received = 0;
        if (sigwait(&watched_, &received) != 0) {
            return;
        }
        if (received == kWake) {
            if (ending_) {
                return;
            }
            continue;  // not from the owner
        }
        if (stopping) {
            // Asked twice: the user does not want to wait for the action in hand.
            std::_Exit(128 + received);
        }
        stopping = true;
        stopSignal_ = received;
        std::function<void()> onStop;
        {
            // The copy is called outside the lock, so the callback may itself use SetOnStop.
            std::lock_guard lock(mutex_);
            onStop = onStop_;
        }
        onStop();
    }
}

}  // namespace kelvarin::cli
