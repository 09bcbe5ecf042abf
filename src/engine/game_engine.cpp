#include "engine/game_engine.h"

#include <algorithm>
#include <cassert>
#include <limits>

#include "base/unicode.h"
#include "game/answer_envelope.h"
#include "game/server_time.h"

namespace kelvarin {

namespace {

constexpr Clock::Duration kTimerPeriod{1000};
constexpr Clock::Duration kMessageDelay{50};
constexpr Clock::Duration kActionPause{100};

}  // namespace

GameEngine::GameEngine(EngineDisplay& display, Clock& clock, AccountRecord& account,
                       PlatformSession& session, PlatformRelogin* relogin,
                       PersonQuestions* questions, KnownFriends* knownFriends)
    : game(session),
      display_(display),
      questions_(questions),
      clock_(clock),
      account_(account),
      ownRelogin_(session),
      relogin_(relogin != nullptr ? *relogin : ownRelogin_),
      knownFriends_(knownFriends != nullptr ? *knownFriends : ownKnownFriends_),
      thread_(clock) {
    game.sessionGuard = [this](const std::string& answer) { return GuardAnswer(answer); };
}

GameEngine::~GameEngine() {
    Quit();
    Join();
}

// ---- Owner ----

void GameEngine::Start() {
    if (started_) {
        return;
    }
    started_ = true;
    PrepareStart();
    // Queued before the loop runs, so that the start-up is the thread's first work.
    thread_.Post(EngineMessage::Start);
    thread_.Start([this](EngineMessage message) { Paced([&] { HandleMessage(message); }); },
                  [this] { Paced([&] { OnTimerTick(); }); },
                  [this] {
                      CleanUpAtExit();
                      {
                          std::lock_guard lock(endMutex_);
                          ended_ = true;
                      }
                      endChanged_.notify_all();
                  });
}

bool GameEngine::Post(EngineMessage message) {
    if (message == EngineMessage::Stop) {
        EndQuestion(false);
    }
    return thread_.Post(message);
}

void GameEngine::Quit() {
    EndQuestion(true);
    thread_.Quit();
}

bool GameEngine::WaitForEnd(std::chrono::milliseconds timeout) {
    // The engine thread would wait for its own end.
    assert(!thread_.IsLoopThread());
    if (!started_) {
        return true;
    }
    std::unique_lock lock(endMutex_);
    return endChanged_.wait_for(lock, timeout, [this] { return ended_; });
}

void GameEngine::Join() {
    thread_.Join();
}

void GameEngine::SetStartupObserver(std::function<void()> observer) {
    assert(!started_);
    startupObserver_ = std::move(observer);
}

bool GameEngine::TimerRunning() const {
    return thread_.TimerRunning();
}

bool GameEngine::RunOnEngine(std::function<void()> work) {
    return thread_.PostWork([this, work = std::move(work)] {
        if (work) {
            Paced(work);
        }
    });
}

// ---- Engine thread ----

bool GameEngine::OnEngineThread() const {
    if (!started_ || thread_.IsLoopThread()) {
        return true;
    }
    std::lock_guard lock(endMutex_);
    return ended_;
}

bool GameEngine::PrepareStart() {
    parkSearch = ParkSearchCursor{};
    return true;
}

void GameEngine::Paced(const std::function<void()>& handle) {
    clock_.SleepFor(kMessageDelay);
    handle();
    PublishState();
    SleepUntilNextDue();
}

void GameEngine::CleanUpAtExit() {
    carTypeById.clear();
    friendsByUid.clear();
    friendList.clear();
    carTypeList.clear();
    StopTimers();
    exiting_ = true;
    PublishState();
}

void GameEngine::HandleMessage(EngineMessage message) {
    switch (message) {
        case EngineMessage::Start:
            OnStart();
            break;
        case EngineMessage::Stop:
            OnStop();
            break;
        case EngineMessage::MoveAll:
            MoveAllCars();
            break;
        case EngineMessage::TicketAll:
            TicketAll();
            break;
        case EngineMessage::ReportAll:
            OneKeyReport();
            break;
        case EngineMessage::RefreshFriends:
            Log("刷新好友状态...");
            FetchReportCandidates();
            break;
        case EngineMessage::ShowPlaces:
            Log("刷新停车位...");
            ShowPlaces();
            break;
        case EngineMessage::RefreshCars:
            OnRefreshCars();
            break;
        case EngineMessage::RedrawPlaces:
            ShowPlaces();
            break;
        case EngineMessage::Restart:
            OnRestart();
            break;
    }
}

void GameEngine::OnStart() {
    Log("正在启动...");
    LoadEarnings();
    runWhenSignedIn_ = account_.Snapshot().startNow;
    TrySignIn(true);  // loads the game configuration first
    if (startupObserver_) {
        startupObserver_();
    }
}

void GameEngine::OnStop() {
    runWhenSignedIn_ = false;
    signInRetryDelay_ = 0;
    StopTimers();
    // The queue is gone: the next sign-in starts the timers afresh.
    sessionLost_ = false;
}

void GameEngine::OnRestart() {
    runWhenSignedIn_ = true;
    personNeeded_ = false;
    if (!signedIn_) {
        // Resuming an engine that could not sign in tries again at once.
        TrySignIn(true);
        return;
    }
    StartTimers();
}

void GameEngine::OnRefreshCars() {
    Log("刷新车辆列表...");
    RefreshUser();
    // A car that came or went since the timers started (a test drive from the market) shows
    // only once the garage is read again; a paused engine has no cars to keep in step.
    if (signedIn_ && thread_.TimerRunning()) {
        CheckMyCars();
    }
    display_.ShowCarList(myCars, ServerTime());
}

MarketRecords GameEngine::CopyMarketRecords() const {
    assert(OnEngineThread());
    MarketRecords records;
    records.carTypes.reserve(carTypeList.size());
    for (const auto& model : carTypeList) {
        if (model) {
            records.carTypes.push_back(*model);
        }
    }
    records.myCars.reserve(myCars.size());
    for (const auto& car : myCars) {
        if (car) {
            records.myCars.push_back(*car);
        }
    }
    records.userInfo = userInfo;
    return records;
}

void GameEngine::TakeModelColours(const std::vector<ModelColour>& colours) {
    assert(OnEngineThread());
    for (const ModelColour& chosen : colours) {
        for (const auto& model : carTypeList) {
            if (model && model->carId == chosen.carId) {
                model->color = chosen.colour;
            }
        }
    }
}

void GameEngine::ShowPlaces() {
    display_.ShowPark(shownPark, shownPark.uid == myUid);
}

// ---- Timers and the queue ----

void GameEngine::StartTimers() {
    RefreshUser();
    LoadMyCars();

    display_.ShowUserInfo(userInfo);
    display_.ShowPark(shownPark, true);
    display_.ShowFriends(friendList);
    display_.ShowCarList(myCars, ServerTime());

    QueuePeriodic(ActionKind::DailyChores, 3, 1);
    QueuePeriodic(ActionKind::PropsNotice, 3, 1);
    QueuePeriodic(ActionKind::FetchReportList, 8, 1);
    QueuePeriodic(ActionKind::FriendsNotice, 10, 1);
    QueuePeriodic(ActionKind::AntiTicketCardCheck, 12, 0);
    QueuePeriodic(ActionKind::EarningsTick, 60, 1);
    QueuePeriodic(ActionKind::ReportSweep, 900, 1);
    QueuePeriodic(ActionKind::OwnRefresh, 13, 1);
    const AccountSettings settings = account_.Snapshot();
    // Changing an option restarts the timers, so it is enough to look at them here.
    if (settings.autoConfis) {
        QueuePeriodic(ActionKind::AutoTicketing, ActionPeriod(ActionKind::AutoTicketing), 1);
    }
    if (settings.autoParking) {
        // Tickets and reports send cars home unannounced; a car at home earns nothing.
        QueuePeriodic(ActionKind::CarCheck, ActionPeriod(ActionKind::CarCheck), 1);
    }

    thread_.SetTimer(kTimerPeriod);
}

void GameEngine::QueuePeriodic(ActionKind kind, std::int64_t firstRun, std::int32_t repeat) {
    auto record = std::make_unique<ScheduledAction>();
    record->due = ServerTime() + firstRun;
    record->kind = kind;
    record->repeat = repeat;
    QueueAction(std::move(record));
}

void GameEngine::StopTimers() {
    thread_.KillTimer();
    // The records point at the cars: both go together.
    scheduledActions.clear();
    myCars.clear();
    moveRetryDelay_.clear();
    // The pending retries went with the queue.
    signInRetryWait_ = 0;
    vipGiftRetryWait_ = 0;
    cardRetryWait_ = 0;
    reportCandidates.clear();
    reportListFetchedAt_ = 0;
    reportListAskedAt_ = 0;
    skippedParks_.clear();
    lookedParkAt_ = 0;
    carsCheckedAt_ = 0;
    carSeenGone_ = false;
    parkSearch = ParkSearchCursor{};
}

void GameEngine::QueueAction(std::unique_ptr<ScheduledAction> record) {
    if (record) {
        scheduledActions.push_back(std::move(record));
    }
}

bool GameEngine::RemoveCarActions(const Car* car) {
    bool removed = false;
    for (size_t index = scheduledActions.size(); index > 0; --index) {
        if (scheduledActions[index - 1] && scheduledActions[index - 1]->car == car) {
            scheduledActions.erase(scheduledActions.begin() +
                                   static_cast<std::ptrdiff_t>(index - 1));
            removed = true;
        }
    }
    return removed;
}

void GameEngine::RemoveAction(const ScheduledAction* record) {
    const auto found = std::find_if(scheduledActions.begin(), scheduledActions.end(),
                                    [record](const auto& entry) { return entry.get() == record; });
    if (found != scheduledActions.end()) {
        scheduledActions.erase(found);
    }
}

void GameEngine::RemoveKindActions(ActionKind kind) {
    std::erase_if(scheduledActions,
                  [kind](const auto& entry) { return entry && entry->kind == kind; });
}

void GameEngine::OnTimerTick() {
    if (!signedIn_) {
        // The timer runs without a session only to retry the game sign-in.
        if (signInRetryDelay_ > 0 && clock_.NowSeconds() >= signInRetryDue_) {
            TrySignIn(false);
        }
        return;
    }
    RunDueActions();
}

void GameEngine::SleepUntilNextDue() {
    std::int64_t nextLocal = 0;  // seconds on the engine's clock
    if (!signedIn_) {
        if (signInRetryDelay_ <= 0) {
            return;
        }
        nextLocal = signInRetryDue_;
    } else {
        std::int64_t nextDue = std::numeric_limits<std::int64_t>::max();
        for (const auto& record : scheduledActions) {
            // A move taken over by a one-key move waits for a tick to be swept out; it has
            // no work to do, so it needs no tick of its own.
            if (record &&
                (record->repeat == 1 || record->car == nullptr || record->car->moveScheduled)) {
                nextDue = std::min(nextDue, record->due);
            }
        }
        if (nextDue == std::numeric_limits<std::int64_t>::max()) {
            return;
        }
        // The first moment at which ServerTime() reaches the due second.
        nextLocal = nextDue + (clock_.NowSeconds() - ServerTime());
    }
    thread_.NextTickAt(Clock::TimePoint{std::chrono::seconds{nextLocal}});
}

void GameEngine::RunDueActions() {
    // From the last record down: records queued by the work land behind the walk and wait
    // for the next tick, and the periodic records (queued after the car moves) go first.
    size_t index = scheduledActions.size();
    // A session that ended and could not be renewed stops the walk where it stands.
    while (index > 0 && !sessionLost_) {
        --index;
        if (index >= scheduledActions.size()) {
            // The work removed records; go on from the new end.
            if (scheduledActions.empty()) {
                break;
            }
            index = scheduledActions.size() - 1;
        }
        ScheduledAction* record = scheduledActions[index].get();
        if (record == nullptr) {
            continue;
        }
        const bool periodic = record->repeat == 1;
        if (!periodic && record->car != nullptr && !record->car->moveScheduled) {
            // A car move that a one-key move has taken over.
            scheduledActions.erase(scheduledActions.begin() + static_cast<std::ptrdiff_t>(index));
            continue;
        }
        if (ServerTime() < record->due) {
            continue;
        }
        if (periodic) {
            record->due = ServerTime() + ActionPeriod(record->kind);
        }
        RunAction(*record);
        if (!periodic) {
            RemoveAction(record);
        }
        clock_.SleepFor(kActionPause);
    }
}

void GameEngine::RunAction(ScheduledAction& record) {
    switch (record.kind) {
        case ActionKind::MoveCar:
            MoveCar(record.car);
            break;
        case ActionKind::ReportSweep:
            HourlyReport();
            break;
        case ActionKind::FetchReportList:
            RefreshReportCandidates();
            break;
        case ActionKind::FriendsNotice:
            Log("更新好友状态...");
            break;
        case ActionKind::EarningsTick:
            EarningsTick();
            break;
        case ActionKind::AntiTicketCardCheck:
            Log("检查是否使用免贴卡...");
            AntiTicketCardCheck();
            break;
        case ActionKind::PropsNotice:
            Log("更新道具列表...");
            break;
        case ActionKind::DailyChores:
            DailyChores();
            break;
        case ActionKind::OwnRefresh:
            Log("更新车辆列表...");
            RefreshUser();
            break;
        case ActionKind::AutoTicketing:
            AutoTicket();
            break;
        case ActionKind::CarCheck:
            RunCarCheck(record);
            break;
        case ActionKind::SignInRetry:
            RunChore(&GameEngine::DailySignIn, ActionKind::SignInRetry, signInRetryWait_);
            break;
        case ActionKind::VipGiftRetry:
            RunChore(&GameEngine::CollectVipGift, ActionKind::VipGiftRetry, vipGiftRetryWait_);
            break;
        default:
            break;
    }
}

// ---- Shared helpers ----

bool GameEngine::CheckAnswer(const Json::Value& answer) {
    const std::int32_t code = AnswerCode(answer);
    if (code == 0) {
        return true;
    }
    Log(AnswerErrorText(code, messageByCode), LogLevel::kWarning,
        {{"event", "game_error"}, {"code", code}});
    return false;
}

std::int64_t GameEngine::ServerTime() const {
    return ServerNow(clock_.NowSeconds());
}

// Every log line of the engine passes here, whatever view shows it; names and answer texts
// from the game are clean already, but a line may also carry a uid or a platform's message.
void GameEngine::Log(const std::string& text, LogLevel level, std::vector<LogField> fields) {
    for (LogField& field : fields) {
        if (auto* value = std::get_if<std::string>(&field.value)) {
            *value = ReplaceControlCharacters(*value);
        }
    }
    display_.AddLogEvent(LogEvent{level, ReplaceControlCharacters(text), std::move(fields)});
}

}  // namespace kelvarin
