#include "engine/logic_trellvox.h"

#include <algorithm>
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

LogicTrellvox::LogicTrellvox(EngineView& view, Clock& clock, AccountRecord& account,
                             PlatformRelogin* relogin)
    : view_(view),
      clock_(clock),
      account_(account),
      relogin_(relogin != nullptr ? *relogin : ownRelogin_),
      thread_(clock) {
    session.sessionGuard = [this](const std::string& answer) { return GuardAnswer(answer); };
}

LogicTrellvox::~LogicTrellvox() {
    Quit();
    Join();
}

// ---- Owner ----

void LogicTrellvox::Start() {
    if (started_) {
        return;
    }
    started_ = true;
    InitInstance();
    // Queued before the loop runs, so that the start-up is the thread's first work.
    thread_.Post(WM_LOGIC_START);
    thread_.Start([this](const ThreadMessage& message) { PreTranslateMessage(message); },
                  [this] {
                      ExitInstance();
                      {
                          std::lock_guard lock(endMutex_);
                          ended_ = true;
                      }
                      endChanged_.notify_all();
                  });
}

bool LogicTrellvox::Post(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
    return thread_.Post(message, wParam, lParam);
}

void LogicTrellvox::Quit() {
    thread_.Quit();
}

bool LogicTrellvox::WaitForEnd(std::chrono::milliseconds timeout) {
    if (!started_) {
        return true;
    }
    std::unique_lock lock(endMutex_);
    return endChanged_.wait_for(lock, timeout, [this] { return ended_; });
}

void LogicTrellvox::Join() {
    thread_.Join();
}

void LogicTrellvox::SetStartupObserver(std::function<void()> observer) {
    startupObserver_ = std::move(observer);
}

bool LogicTrellvox::TimerRunning() const {
    return thread_.TimerRunning();
}

bool LogicTrellvox::RunOnEngine(std::function<void()> work) {
    std::lock_guard lock(handedWorkMutex_);
    // Queued and posted under one lock, so that each message finds its work.
    if (!thread_.Post(WM_LOGIC_RUN)) {
        return false;
    }
    handedWork_.push_back(std::move(work));
    return true;
}

// ---- Thread ----

bool LogicTrellvox::InitInstance() {
    parkSearchIndex = 0;
    parkSearchWrapped = false;
    return true;
}

void LogicTrellvox::PreTranslateMessage(const ThreadMessage& message) {
    clock_.SleepFor(kMessageDelay);
    HandleMessage(message);
    PublishState();
    SleepUntilNextDue();
}

void LogicTrellvox::ExitInstance() {
    carTypeById.clear();
    friendsByUid.clear();
    friendList.clear();
    carTypeList.clear();
    StopTimers();
    exiting_ = true;
    PublishState();
}

void LogicTrellvox::HandleMessage(const ThreadMessage& message) {
    switch (message.message) {
        case WM_LOGIC_START:
            OnStart();
            break;
        case WM_LOGIC_STOP:
            OnStop();
            break;
        case WM_LOGIC_REPARK_ALL:
            MoveAllCars();
            break;
        case WM_LOGIC_STICK_ALL:
            StickAll();
            break;
        case WM_LOGIC_REPORT_ALL:
            OneKeyReport();
            break;
        case WM_LOGIC_REFRESH_FRIENDS:
            Log("刷新好友状态...");
            FetchReportCandidates();
            break;
        case WM_LOGIC_SHOW_SLOTS:
            Log("刷新停车位...");
            ShowSlots();
            break;
        case WM_LOGIC_REFRESH_CARS:
            OnRefreshCars();
            break;
        case WM_LOGIC_REDRAW_SLOTS:
            ShowSlots();
            break;
        case WM_LOGIC_RESTART:
            OnRestart();
            break;
        case WM_LOGIC_RUN:
            RunHandedWork();
            break;
        case WM_TIMER:
            OnTimerTick();
            break;
        default:
            break;
    }
}

void LogicTrellvox::OnStart() {
    Log("正在启动...");
    LoadEarnings();
    runWhenSignedIn_ = account_.Snapshot().startNow;
    TrySignIn(true);  // loads the game configuration first
    if (startupObserver_) {
        startupObserver_();
    }
}

void LogicTrellvox::OnStop() {
    runWhenSignedIn_ = false;
    signInRetryDelay_ = 0;
    StopTimers();
    // The queue is gone: the next sign-in starts the timers afresh.
    sessionLost_ = false;
}

void LogicTrellvox::OnRestart() {
    runWhenSignedIn_ = true;
    personNeeded_ = false;
    if (!signedIn_) {
        // Resuming an engine that could not sign in tries again at once.
        TrySignIn(true);
        return;
    }
    StartTimers();
}

void LogicTrellvox::OnRefreshCars() {
    Log("刷新车辆列表...");
    RefreshUser();
    // A car that came or went since the timers started (a test drive from the market) shows
    // only once the garage is read again; a paused engine has no cars to keep in step.
    if (signedIn_ && thread_.TimerRunning()) {
        CheckMyCars();
    }
    view_.ShowCarList(myCars, ServerTime());
}

void LogicTrellvox::RunHandedWork() {
    std::function<void()> work;
    {
        std::lock_guard lock(handedWorkMutex_);
        if (handedWork_.empty()) {
            return;
        }
        work = std::move(handedWork_.front());
        handedWork_.pop_front();
    }
    if (work) {
        work();
    }
}

MarketRecords LogicTrellvox::CopyMarketRecords() const {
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

void LogicTrellvox::TakeModelColours(const std::vector<ModelColour>& colours) {
    for (const ModelColour& chosen : colours) {
        for (const auto& model : carTypeList) {
            if (model && model->carId == chosen.carId) {
                model->color = chosen.colour;
            }
        }
    }
}

void LogicTrellvox::ShowSlots() {
    view_.ShowScene(currentScene, currentScene.uid == myUid);
}

// ---- Timers and the queue ----

void LogicTrellvox::StartTimers() {
    RefreshUser();
    LoadMyCars();

    view_.ShowUserInfo(userInfo);
    view_.ShowScene(currentScene, true);
    view_.ShowFriends(friendList);
    view_.ShowCarList(myCars, ServerTime());

    QueuePeriodic(DA_DAILY, 3, 1);
    QueuePeriodic(DA_PROPS_NOTICE, 3, 1);
    QueuePeriodic(DA_FIND_REPORT, 8, 1);
    QueuePeriodic(DA_FRIENDS_NOTICE, 10, 1);
    QueuePeriodic(DA_DECONFIS_CARD, 12, 0);
    QueuePeriodic(DA_EARNINGS_TICK, 60, 1);
    QueuePeriodic(DA_REPORT_SWEEP, 900, 1);
    QueuePeriodic(DA_REFRESH_USER, 13, 1);
    const AccountSettings settings = account_.Snapshot();
    // Changing an option restarts the timers, so it is enough to look at them here.
    if (settings.autoConfis) {
        QueuePeriodic(DA_AUTO_CONFIS, ActionPeriod(DA_AUTO_CONFIS), 1);
    }
    if (settings.autoParking) {
        // Tickets and reports send cars home unannounced; a car at home earns nothing.
        QueuePeriodic(DA_CAR_CHECK, ActionPeriod(DA_CAR_CHECK), 1);
    }

    thread_.SetTimer(kTimerPeriod);
}

void LogicTrellvox::QueuePeriodic(std::int32_t kind, std::int64_t firstRun, std::int32_t repeat) {
    auto record = std::make_unique<_tagDelayAction>();
    record->due = ServerTime() + firstRun;
    record->kind = kind;
    record->repeat = repeat;
    QueueAction(std::move(record));
}

void LogicTrellvox::StopTimers() {
    thread_.KillTimer();
    // The records point at the cars: both go together.
    delayActions.clear();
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
    parkSearchIndex = 0;
    parkSearchWrapped = false;
}

void LogicTrellvox::QueueAction(std::unique_ptr<_tagDelayAction> record) {
    if (record) {
        delayActions.push_back(std::move(record));
    }
}

bool LogicTrellvox::RemoveCarActions(const _tagCar* car) {
    bool removed = false;
    for (size_t index = delayActions.size(); index > 0; --index) {
        if (delayActions[index - 1] && delayActions[index - 1]->car == car) {
            delayActions.erase(delayActions.begin() + static_cast<std::ptrdiff_t>(index - 1));
            removed = true;
        }
    }
    return removed;
}

void LogicTrellvox::RemoveAction(const _tagDelayAction* record) {
    const auto found = std::find_if(delayActions.begin(), delayActions.end(),
                                    [record](const auto& entry) { return entry.get() == record; });
    if (found != delayActions.end()) {
        delayActions.erase(found);
    }
}

void LogicTrellvox::RemoveKindActions(std::int32_t kind) {
    std::erase_if(delayActions, [kind](const auto& entry) { return entry && entry->kind == kind; });
}

void LogicTrellvox::OnTimerTick() {
    if (!signedIn_) {
        // The timer runs without a session only to retry the game sign-in.
        if (signInRetryDelay_ > 0 && clock_.NowSeconds() >= signInRetryDue_) {
            TrySignIn(false);
        }
        return;
    }
    RunDueActions();
}

void LogicTrellvox::SleepUntilNextDue() {
    std::int64_t nextLocal = 0;  // seconds on the engine's clock
    if (!signedIn_) {
        if (signInRetryDelay_ <= 0) {
            return;
        }
        nextLocal = signInRetryDue_;
    } else {
        std::int64_t nextDue = std::numeric_limits<std::int64_t>::max();
        for (const auto& record : delayActions) {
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

void LogicTrellvox::RunDueActions() {
    // From the last record down: records queued by the work land behind the walk and wait
    // for the next tick, and the periodic records (queued after the car moves) go first.
    size_t index = delayActions.size();
    // A session that ended and could not be renewed stops the walk where it stands.
    while (index > 0 && !sessionLost_) {
        --index;
        if (index >= delayActions.size()) {
            // The work removed records; go on from the new end.
            if (delayActions.empty()) {
                break;
            }
            index = delayActions.size() - 1;
        }
        _tagDelayAction* record = delayActions[index].get();
        if (record == nullptr) {
            continue;
        }
        const bool periodic = record->repeat == 1;
        if (!periodic && record->car != nullptr && !record->car->moveScheduled) {
            // A car move that a one-key move has taken over.
            delayActions.erase(delayActions.begin() + static_cast<std::ptrdiff_t>(index));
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

void LogicTrellvox::RunAction(_tagDelayAction& record) {
    switch (record.kind) {
        case DA_PARK_CAR:
            MoveCar(record.car);
            break;
        case DA_REPORT_SWEEP:
            HourlyReport();
            break;
        case DA_FIND_REPORT:
            RefreshReportCandidates();
            break;
        case DA_FRIENDS_NOTICE:
            Log("更新好友状态...");
            break;
        case DA_EARNINGS_TICK:
            EarningsTick();
            break;
        case DA_DECONFIS_CARD:
            Log("检查是否使用免贴卡...");
            DeconfisCardCheck();
            break;
        case DA_PROPS_NOTICE:
            Log("更新道具列表...");
            break;
        case DA_DAILY:
            DailyChores();
            break;
        case DA_REFRESH_USER:
            Log("更新车辆列表...");
            RefreshUser();
            break;
        case DA_AUTO_CONFIS:
            AutoStick();
            break;
        case DA_CAR_CHECK:
            RunCarCheck(record);
            break;
        case DA_SIGN_IN_RETRY:
            RunChore(&LogicTrellvox::DailySignIn, DA_SIGN_IN_RETRY, signInRetryWait_);
            break;
        case DA_VIP_GIFT_RETRY:
            RunChore(&LogicTrellvox::CollectVipGift, DA_VIP_GIFT_RETRY, vipGiftRetryWait_);
            break;
        default:
            break;
    }
}

// ---- Shared helpers ----

int LogicTrellvox::CheckAnswer(const Json::Value& answer) {
    const std::int32_t code = AnswerCode(answer);
    if (code == 0) {
        return 0;
    }
    Log(AnswerErrorText(code, messageByCode));
    return -1;
}

std::int64_t LogicTrellvox::ServerTime() const {
    return ServerNow(clock_.NowSeconds());
}

// Every log line of the engine passes here, whatever view shows it; names and answer texts
// from the game are clean already, but a line may also carry a uid or a platform's message.
void LogicTrellvox::Log(const std::string& text) {
    view_.AddLog(ReplaceControlCharacters(text));
}

}  // namespace kelvarin
