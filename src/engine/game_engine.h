#pragma once

#include <json/value.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/clock.h"
#include "base/message_thread.h"
#include "engine/earnings_history.h"
#include "engine/engine_counters.h"
#include "engine/engine_display.h"
#include "engine/engine_messages.h"
#include "engine/known_friends.h"
#include "engine/market_records.h"
#include "engine/park_search.h"
#include "engine/pending_answer.h"
#include "engine/person_questions.h"
#include "engine/platform_relogin.h"
#include "engine/scheduled_action.h"
#include "game/game_api.h"
#include "game/records.h"
#include "settings/account_record.h"

namespace kelvarin {

// The engine: a thread that owns the game session and every game record of the signed-in
// account and plays unattended. Its owner (the game panel, or the terminal runner) drives it
// only by posting EngineMessages (engine_messages.h); the engine tells what it shows to its
// display one way and puts its questions to a person apart (PersonQuestions). A one-second timer
// walks a queue of scheduled actions, which holds every automatic activity. All waiting goes
// through the injected clock.
//
// Threads: the public operations under "Owner" may be called from any thread. The game state
// and every other operation are private to the engine thread; the owner hands work to it
// through RunOnEngine, and the few public operations meant for such work check, in debug
// builds, that they run there (or before Start, or after the thread has ended). Tests and the
// bench read the state through EngineInspector (engine_inspector.h), on the same terms.
class GameEngine {
public:
    // A start-up whose game sign-in failed tries again after this long, then with the wait
    // doubling up to the longest.
    static constexpr std::int64_t kFirstSignInRetrySeconds = 60;
    static constexpr std::int64_t kLongestSignInRetrySeconds = 1800;
    // A car whose move found no place tries again after this long, then with the wait
    // doubling up to the longest, until a move succeeds.
    static constexpr std::int64_t kFirstMoveRetrySeconds = 600;
    static constexpr std::int64_t kLongestMoveRetrySeconds = 7200;
    // The daily sign-in and the red-diamond gift try again this long after a request whose
    // answer was lost, the anti-ticket card check after any failed use, then with the wait
    // doubling up to the longest, until they get through. Otherwise one dropped answer costs
    // the day's sign-in, or leaves the park open to tickets until the timers restart.
    static constexpr std::int64_t kFirstChoreRetrySeconds = 600;
    static constexpr std::int64_t kLongestChoreRetrySeconds = 7200;
    // How long the full marks of the friend list are trusted by a move's search. Parks fill
    // and empty within minutes; one refresh tells which of them have room, where each look at
    // a park that filled meanwhile is a call wasted.
    static constexpr std::int64_t kFreshFriendsSeconds = 300;
    // A park that a move found full, or whose place the game refused, is left out of the next
    // searches for this long: parks rarely empty within minutes, and each look at a full one
    // is a call wasted. A search that finds nothing else still looks at it.
    static constexpr std::int64_t kSkipFullParkSeconds = 600;
    // A park looked at for a move serves the next move for this long without a new look: the
    // cars that fall due together are moved within seconds of each other, and the game
    // refuses a place taken meanwhile, whereupon the move looks again.
    static constexpr std::int64_t kReuseParkSeconds = 60;
    // A car move or a car check whose answer was lost on the way tries again this soon: the
    // game said nothing against it, and a car past its hours or sent home earns nothing while
    // it waits.
    static constexpr std::int64_t kLostAnswerRetrySeconds = 60;

    // session: the platform login the game's requests carry, and their hosts. relogin: how
    // the account signs in to the platform again when its session ends; null for the
    // platform's own login. questions: who is asked when signing in again needs a person;
    // null: nobody. knownFriends: where the friends the account lists are kept, for an owner
    // that outlives the engine; null for a table of the engine's own.
    GameEngine(EngineDisplay& display, Clock& clock, AccountRecord& account,
               PlatformSession& session, PlatformRelogin* relogin = nullptr,
               PersonQuestions* questions = nullptr, KnownFriends* knownFriends = nullptr);
    // Ends the thread if it still runs.
    ~GameEngine();
    GameEngine(const GameEngine&) = delete;
    GameEngine& operator=(const GameEngine&) = delete;

    // ---- Owner ----

    // Runs the thread and posts EngineMessage::Start to it. Once only.
    void Start();
    // Queues a message; false once the engine has been told to quit. A Stop also ends the wait
    // of a question to a person, unanswered.
    bool Post(EngineMessage message);
    // The messages posted before this are still handled, then the thread ends. A question to
    // a person that waits for its answer, or comes after this, goes unanswered.
    void Quit();
    // Waits up to timeout (real time) for the thread to end; true once it has.
    bool WaitForEnd(std::chrono::milliseconds timeout);
    // Waits for the thread to end.
    void Join();
    // Called on the engine thread each time an EngineMessage::Start has been handled, whatever its
    // outcome. Set it before Start.
    void SetStartupObserver(std::function<void()> observer);
    // Keeps counters up to date from the engine thread (engine_observation.cpp); none by
    // default. Set it before Start; it must outlive the engine.
    void SetCounters(EngineCounters* counters);
    // Whether the one-second timer runs.
    bool TimerRunning() const;
    // Has work run on the engine thread, between two messages, where it may read and change
    // the game state. False once the engine has been told to quit: the work is then dropped.
    bool RunOnEngine(std::function<void()> work);
    // Every friend this engine's account has listed: the table handed in at construction
    // (the owner's, which outlives the engine), else the engine's own. Locks itself, so any
    // thread may read it.
    const KnownFriends& knownFriends() const { return knownFriends_; }

    // ---- Work handed over with RunOnEngine ----

    // Copies of the records the car market shows.
    MarketRecords CopyMarketRecords() const;
    // The colours the car market chose go into the models of the game configuration; a model
    // the configuration no longer has is passed over.
    void TakeModelColours(const std::vector<ModelColour>& colours);
    // A test drive in the car market used a card (cards.cpp): the count drops at once, until
    // the next own refresh reads it from the game.
    void TestDriveCardUsed();

    // How a game sign-in ended (GameSignIn).
    enum class GameSignInResult {
        kSignedIn,
        kFailed,
        kSessionRefused,  // the platform no longer knows the login
    };
    // No moment: see OpenToOthersFrom.
    static constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

private:
    friend class EngineInspector;
    // Tests only (tests/engine): seeds the state and drives the engine-thread steps one by
    // one on an engine whose thread is not running.
    friend class EngineTestAccess;

    // ---- Engine thread ----

    // Whether the caller may touch the engine's state: on the engine thread, or while no
    // thread runs. Debug builds assert it where work comes from outside.
    bool OnEngineThread() const;

    bool PrepareStart();
    // Waits 50 ms, then handles a message, a tick or handed work: every one starts that late,
    // which keeps the rate of game calls low.
    void Paced(const std::function<void()>& handle);
    void CleanUpAtExit();

    void StartTimers();
    void StopTimers();
    void OnTimerTick();
    // One walk of the queue: runs what is due (the tick's work once signed in).
    void RunDueActions();
    // Lets the timer sleep through the ticks that would find nothing due: the queue changes
    // only on this thread, so after each message the earliest due time is known.
    void SleepUntilNextDue();
    // Appends a record; the queue owns it.
    void QueueAction(std::unique_ptr<ScheduledAction> record);
    // Removes every queued record of the car, from the end; true when there was one.
    bool RemoveCarActions(const Car* car);
    // The common check of a parsed game answer: true when its "mc" is 0, else false after
    // logging the game's message for the code.
    bool CheckAnswer(const Json::Value& answer);

    // Game login and refreshes (game_login.cpp).
    void LoadGameConfig();
    GameSignInResult GameSignIn();
    void RefreshUser();
    // The earnings estimate (earnings.cpp) and the daily chores (daily_chores.cpp).
    void EarningsTick();
    void DailyChores();
    // Reads the account's earnings history (earnings_record.cpp); a corrupt file is logged
    // and replaced by an empty history.
    void LoadEarnings();
    // Adds a move, ticket or report with its gains to the history and saves it.
    void RecordEarning(EarningEvent event, std::int32_t goldGain, std::int32_t expGain);

    // Auto-parking (parking.cpp).
    // Fetches and decodes the user's cars; false, with the failure logged as the game's
    // answers are, when there are none to be had.
    bool FetchMyCars(CarList& cars);
    void LoadMyCars();
    // Compares the cars with the game's (car_check.cpp): a car the game has moved or sent home
    // without this engine (a ticket, a report, a move whose answer was lost) gets its next
    // move from where it really stands; cars that came or went are added or dropped. False
    // when the garage could not be had.
    bool CheckMyCars();
    // The first moment at or after since (server time) at which somebody else could send one
    // of the cars, as they stand now, home; kNever when none can be. The park's owner may
    // ticket a car that has stood kTicketMinutes in a standard place while the user's
    // anti-ticket card is not in force; anybody may report one that has stood kReportMinutes.
    // A car at home or in the love place is nobody's to send home.
    std::int64_t OpenToOthersFrom(std::int64_t since) const;
    // The work of ActionKind::CarCheck: reads the garage unless no car can have been moved since
    // the last read.
    void RunCarCheck(ScheduledAction& record);
    // A friend's park just fetched that should hold one of the cars and does not: the car
    // check runs at the next tick instead of at its time.
    void NoticeOwnCarsIn(const Park& scene);
    // Queues the car's next move autoParkingTime after its parking; false when auto-parking
    // is off.
    bool ScheduleMove(Car* car, bool again);
    // Searches friendList for a park with room for a car whose last park was lastPark
    // (park_search.h), from where the last search left off; the park as looked at, or none.
    std::optional<Park> FindParkingFriend(const std::string& lastPark);
    // Refreshes the friend list before a search when the parks' full marks are older than
    // kFreshFriendsSeconds; the refresh then stands for the hourly one.
    void FreshenFriendsForMove();
    void MoveCar(Car* car);
    void MoveAllCars();

    // Reporting (reporting.cpp): the candidate parks, the sweep over them, one car of a
    // fetched park, the one-key report and the hourly run of ActionKind::ReportSweep.
    void FetchReportCandidates();
    // The work of ActionKind::FetchReportList: fetches the candidates unless the list is fresh
    // enough for what still reads it (see reporting.cpp).
    void RefreshReportCandidates();
    // Whether the candidates were fetched recently enough for what reads them now.
    bool ReportListFresh() const;
    void ReportSweep();
    void ReportOneCar(Place& place);
    void OneKeyReport();
    void HourlyReport();

    // Ticketing (ticketing.cpp): the one-key ticketing, one car in a place of myPark, and
    // the automatic ticketing of ActionKind::AutoTicketing.
    void TicketAll();
    void TicketCar(size_t index);
    void AutoTicket();

    // The anti-ticket card check (cards.cpp); it queues the next check itself.
    void AntiTicketCardCheck();

    // The game server's time on the engine's clock.
    std::int64_t ServerTime() const;
    // One line into the view's log, with its level and the event's figures.
    void Log(const std::string& text, LogLevel level = LogLevel::kInfo,
             std::vector<LogField> fields = {});

    // ---- Game state (engine thread) ----

    // The names of these records are kept as they were when they were public, so that the
    // code that reads them stays as it was.
    GameApi game;
    std::string myUid;
    Friend userInfo;  // the user's own figures and the engine-kept counts
    CarList carTypeList;
    CarTypeById carTypeById;
    MessageByCode messageByCode;
    FriendList friendList;  // largest assets first
    std::unordered_map<std::string, Friend*> friendsByUid;
    CarList myCars;
    Park myPark;
    Park shownPark;  // the park last looked at, which the places view shows
    ScheduledActionList scheduledActions;
    std::vector<std::string> reportCandidates;
    ParkSearchCursor parkSearch;  // where the next search for a park starts

    // What each EngineMessage does.
    void HandleMessage(EngineMessage message);
    void OnStart();
    void OnStop();
    void OnRestart();
    void OnRefreshCars();
    void ShowPlaces();
    void RunAction(ScheduledAction& record);
    void RemoveAction(const ScheduledAction* record);
    // Removes every queued record of the kind; never called from the work of that kind.
    void RemoveKindActions(ActionKind kind);
    void QueuePeriodic(ActionKind kind, std::int64_t firstRun, std::int32_t repeat);
    // The two daily chores (daily_chores.cpp): true when the game answered (done, already
    // done or refused), false when the request or its answer was lost.
    bool DailySignIn();
    bool CollectVipGift();
    // Runs a chore; while it keeps losing its answer, queues a one-shot of retryKind with a
    // growing wait (wait is the chain's last wait, 0 when none is pending).
    void RunChore(bool (GameEngine::*chore)(), ActionKind retryKind, std::int64_t& wait);
    // Queues the next anti-ticket card check (cards.cpp).
    void QueueCardCheck(std::int64_t delay);
    // Reads the own park's card in force and the card counts afresh (cards.cpp).
    void RefreshProtection();

    // Parking helpers (parking.cpp).
    enum class ParkResult { kParked, kRefused, kOwnerNotFriend };
    bool QueueMove(Car* car, std::int64_t delay, bool again);
    void ScheduleMoveRetry(Car* car);
    // One placing of the car in place p of the park chosen for it, in its steps: the request
    // and its answer, the change of the car, the park and the user's figures, the earnings,
    // and what the view shows.
    ParkResult ParkInPlace(Car* car, Park& park, size_t p, bool useDouble);
    ParkResult AskForPlace(bool withCard, const Place& place, const Car& car, Json::Value& root);
    // What the game's answer to a placing that it granted says.
    struct PlacingAnswer {
        std::int32_t exp = 0;  // the user's figures after the placing; 0: not told
        std::int32_t gold = 0;
        bool partsFound = false;  // a car part lies in the place, to be picked up
    };
    static PlacingAnswer ReadPlacing(const Json::Value& root);
    struct FigureGains {
        std::int32_t gold = 0;
        std::int32_t exp = 0;
    };
    FigureGains TakePlacing(Car& car, Park& park, size_t p, const PlacingAnswer& placing,
                            bool withCard, std::int64_t lookedAt);
    void PickUpParts(const Place& place);
    // Looks at a friend's park for a move, or reuses the last look while it is fresh; the park,
    // which the places view then shows, or none when it could not be had.
    std::optional<Park> LookAtPark(const std::string& uid);
    // The game's answer with a friend's park; none when it was lost or refused.
    std::optional<Json::Value> AskForPark(const std::string& uid);
    bool ParkSkipped(const std::string& uid) const;
    void SkipPark(const std::string& uid);
    // Adds the uid to reportListIgnore (once) and saves the account; a uid that is no game
    // uid (IsGameUid) is left out.
    void IgnoreFriend(const std::string& uid);

    // A garage read asked for at `asked` (server time) got its answer (car_check.cpp).
    void NoteGarageRead(std::int64_t asked);

    // Game sign-in with its retries (game_login.cpp).
    void TrySignIn(bool restartBackoff);
    void CompleteStart();
    void ScheduleSignInRetry(bool restartBackoff);

    // Ended sessions (session_renewal.cpp). Every "/api/" answer passes GuardAnswer: an answer
    // that says the login has ended makes the engine sign in again there and then, and the
    // call goes out once more, so the work in hand goes on where it stood. A re-login that
    // fails leaves the queue as it is and pauses it until a retry gets through.
    enum class PlatformOutcome { kSignedIn, kFailed, kPersonNeeded };
    GameApi::AnswerVerdict GuardAnswer(const std::string& answer);
    // The platform's login, then the game's; true when signed in to the game again. On
    // failure it queues the next try, or stops for a person.
    bool SignInAgain(bool restartBackoff);
    PlatformOutcome PlatformSignInAgain();
    // The timer's walk goes on with the queue as it stood before the session ended.
    void ResumeQueue();
    // Puts a question to the person (person_asking.cpp) and waits for the answer; nothing
    // when there is nobody to ask, or once the engine is told to stop or quit.
    std::optional<std::string> AskPerson(
        const std::function<void(PersonQuestions&, PersonQuestions::Reply)>& ask);
    // Ends the wait of the question in hand unanswered; forever when the engine quits.
    void EndQuestion(bool quitting);

    // Counting for an observer (engine_observation.cpp); each does nothing without counters.
    void PublishState();
    void ObserveCall(GameApi::CallKind kind, const std::string* answer);
    EngineState ObservedState() const;

    EngineDisplay& display_;
    PersonQuestions* questions_;
    Clock& clock_;
    AccountRecord& account_;
    std::function<void()> startupObserver_;
    EngineCounters* counters_ = nullptr;
    bool exiting_ = false;  // the thread is ending

    PlatformSignIn ownRelogin_;
    PlatformRelogin& relogin_;
    KnownFriends ownKnownFriends_;
    KnownFriends& knownFriends_;

    bool configLoaded_ = false;
    bool signedIn_ = false;
    // The session ended while the queue was set up: a sign-in resumes it instead of starting
    // the timers afresh.
    bool sessionLost_ = false;
    bool renewing_ = false;  // a re-login is running: its own refusals are not renewed
    bool personNeeded_ = false;
    int relogins_ = 0;
    // Whether the timers start once the game sign-in succeeds: the account's startNow at
    // start-up, then whatever the last pause or resume asked for.
    bool runWhenSignedIn_ = true;
    std::int64_t signInRetryDelay_ = 0;  // seconds; 0 while no retry is pending
    std::int64_t signInRetryDue_ = 0;    // local seconds on the engine's clock
    // When the friend list was last decoded from an own refresh (server time); 0: never.
    std::int64_t friendsRefreshedAt_ = 0;
    // When the report candidates were last fetched (server time); 0: not since the timers
    // started.
    std::int64_t reportListFetchedAt_ = 0;
    // When it was last asked for, answered or not (server time); 0: not since the timers
    // started.
    std::int64_t reportListAskedAt_ = 0;
    // Parks a move found full or refused, by uid, with the server time until which the
    // searches leave them out. Kept apart from the friend records, which every own refresh
    // replaces.
    std::unordered_map<std::string, std::int64_t> skippedParks_;
    // The last park looked at for a move, as the engine left it (a car it parked there stands
    // in its place), and when it was looked at (server time; 0: none to reuse).
    Park lookedPark_;
    std::int64_t lookedParkAt_ = 0;
    // When the last garage read that got its answer was asked for (server time); 0: none
    // since the timers started.
    std::int64_t carsCheckedAt_ = 0;
    // A park looked at lacked a car where the engine had left it; cleared by a garage read.
    bool carSeenGone_ = false;
    // A request of the move in hand went unanswered, or its answer did not parse.
    bool moveAnswerLost_ = false;
    // The last retry wait of each car whose move found no place; goes with the cars.
    std::unordered_map<const Car*, std::int64_t> moveRetryDelay_;
    // The last wait of each chore's retries (seconds); 0 once the chore got its answer.
    // Cleared with the queue.
    std::int64_t signInRetryWait_ = 0;
    std::int64_t vipGiftRetryWait_ = 0;
    // The last wait of an anti-ticket card check queued after a failed use; 0 once a use
    // succeeded or a card was found in force.
    std::int64_t cardRetryWait_ = 0;
    // The takings per hour, and where they are kept; an empty path (no account number)
    // keeps them in memory only.
    EarningsHistory earnings_;
    std::filesystem::path earningsFile_;

    // The question waiting for its answer, and whether the engine was told to quit.
    std::mutex questionMutex_;
    std::shared_ptr<PendingAnswer> pendingAnswer_;
    bool questionsEnded_ = false;

    mutable std::mutex endMutex_;
    std::condition_variable endChanged_;
    bool ended_ = false;
    bool started_ = false;

    // Last, so that it is destroyed (and the thread joined) before the state it uses.
    EngineThread thread_;
};

}  // namespace kelvarin
