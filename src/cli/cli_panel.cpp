#include "cli/cli_panel.h"

#include <condition_variable>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>

#include "base/clock.h"
#include "cli/journal_stream.h"
#include "cli/terminal.h"
#include "cli/terminal_view.h"
#include "engine/game_engine.h"
#include "settings/account_record.h"

namespace kelvarin::cli {

namespace {

// The panel's links and its start/pause button. The button only toggles, so a pause while
// paused, or a resume while running, does nothing.
void Perform(PanelAction action, GameEngine& engine, EngineDisplay& view, bool& paused) {
    switch (action) {
        case PanelAction::kMoveAll:
            engine.Post(EngineMessage::MoveAll);
            break;
        case PanelAction::kStickAll:
            engine.Post(EngineMessage::TicketAll);
            break;
        case PanelAction::kReportAll:
            engine.Post(EngineMessage::ReportAll);
            break;
        case PanelAction::kRefreshFriends:
            engine.Post(EngineMessage::RefreshFriends);
            break;
        case PanelAction::kRefreshCars:
            engine.Post(EngineMessage::RefreshCars);
            break;
        case PanelAction::kShowSlots:
            engine.Post(EngineMessage::ShowPlaces);
            break;
        case PanelAction::kMySlots:
            engine.Post(EngineMessage::RedrawPlaces);
            break;
        case PanelAction::kPause:
            if (!paused) {
                engine.Post(EngineMessage::Stop);
                paused = true;
                view.AddLog("暂停挂机, 点击“开始”继续 ...");
            }
            break;
        case PanelAction::kResume:
            if (paused) {
                engine.Post(EngineMessage::Restart);
                paused = false;
                view.AddLog("重新开始挂机 ...");
            }
            break;
    }
}

}  // namespace

ExitStatus RunPanel(const Options& options, StopSignals& signals, Clock& runClock,
                    AccountRecord& account, PlatformSession& session, EngineCounters* counters,
                    const CaptchaPage* page) {
    Clock* const clock = &runClock;
    TerminalView view(*clock, account, std::cout, OutputLogStyle(options));
    account.Update([&](AccountSettings& settings) { settings.startNow = !options.paused; });

    std::mutex mutex;
    std::condition_variable changed;
    bool startedUp = false;
    bool stopAsked = false;
    bool personNeeded = false;
    // Notifies under the lock: the waiter below may leave this frame, and with it `changed`,
    // as soon as it sees the flag.
    const auto notify = [&](bool& flag) {
        std::lock_guard lock(mutex);
        flag = true;
        changed.notify_all();
    };

    signals.SetOnStop([&] { notify(stopAsked); });
    view.SetQuestions(account.folder(), [&](const std::string& what) {
        if (counters != nullptr) {
            counters->PersonNeeded("the platform wants " + what + " to sign in again");
        }
        notify(personNeeded);
    });
    view.SetAnswerPage(page, &session);
    GameEngine engine(view, *clock, account, session, nullptr, &view);
    engine.SetCounters(counters);
    engine.SetStartupObserver([&] { notify(startedUp); });
    const Clock::TimePoint deadline =
        options.runFor ? clock->Now() + *options.runFor : Clock::TimePoint::max();
    engine.Start();

    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return startedUp || stopAsked || personNeeded; });
    if (!stopAsked && !personNeeded) {
        bool paused = options.paused;
        lock.unlock();
        for (const PanelAction action : options.actions) {
            Perform(action, engine, view, paused);
        }
        lock.lock();
    }
    while (!stopAsked && !personNeeded && clock->Now() < deadline) {
        clock->WaitUntil(changed, lock, deadline, [&] { return stopAsked || personNeeded; });
    }
    const bool endForPerson = personNeeded && !stopAsked;
    const bool stoppedBySignal = stopAsked;
    lock.unlock();
    // A question on the terminal would hold the engine, and the stop, until someone answers.
    EndTerminalQuestions();
    if (page != nullptr && page->desk != nullptr) {
        page->desk->Close();
    }

    // As the panel closes: the engine finishes the message in hand and ends.
    engine.Quit();
    engine.Join();
    // The handler refers to this frame's flags; a late signal now ends the program at once.
    signals.SetOnStop([] { std::_Exit(kExitOk); });
    if (stoppedBySignal) {
        signals.SayStopped();
    }
    return endForPerson ? kExitPersonNeeded : kExitOk;
}

ExitStatus StayUp(StopSignals& signals) {
    std::mutex mutex;
    std::condition_variable changed;
    bool stopAsked = false;
    signals.SetOnStop([&] {
        std::lock_guard lock(mutex);
        stopAsked = true;
        changed.notify_all();
    });
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return stopAsked; });
    lock.unlock();
    signals.SetOnStop([] { std::_Exit(kExitOk); });
    signals.SayStopped();
    return kExitOk;
}

}  // namespace kelvarin::cli
