#pragma once

#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "engine/engine_counters.h"
#include "engine/game_engine.h"
#include "engine/market_records.h"
#include "game/records.h"
#include "gui/common/gui_caller.h"
#include "gui/screens/market_hand_back.h"
#include "gui/screens/person_question.h"
#include "notify/notice_settings.h"
#include "notify/notifier.h"
#include "settings/account_record.h"
#include "transport/platform_session.h"

class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTableView;

namespace kelvarin::gui {

class PanelTableModel;
class PanelDisplay;
class PanelQuestions;
class WebView;

// The game's main screen: the user's figures, the friend list, the user's cars, one park's
// four places, the log and the maker's notice page. It owns the engine for its whole life;
// its links and its start/pause button only post messages to the engine, and the engine fills
// it through the display operations, each a copy applied on this window's thread
// (PanelDisplay); its questions to a person come apart (PanelQuestions).
class GamePanel final : public QWidget {
    Q_OBJECT

public:
    // Asks for the captcha the platform wants during play: the account number as decimal text
    // and the hint; the text entered, or nothing when the prompt was not confirmed.
    using CaptchaPrompt = std::function<std::optional<QString>(QWidget* parent, const QString& uin,
                                                               const QString& hint)>;
    // Asks for the account's password when the platform ended the login and no hash is
    // remembered (or it was refused); the password, or nothing when nobody gave one.
    using LoginPrompt = std::function<std::optional<QString>(QWidget* parent, const QString& uin)>;
    // Tells a person away from the window that the program waits for them (a desktop
    // notification through the tray).
    using Notifier = std::function<void(const QString& title, const QString& message)>;
    // Runs the car market modally on copies of the engine's records; `handBack` takes a test
    // drive's use of a card and the colours chosen back to the engine. True when it changed
    // the user's cars.
    using MarketOpener =
        std::function<bool(QWidget* parent, MarketRecords records, MarketHandBack handBack)>;

    // Hands the engine's questions to whoever asks them of a person (the window's queue of
    // prompts); the reply may come later, from that queue.
    using QuestionRouter = std::function<void(PersonQuestion question)>;
    // Where the maker's notice page is shown: in the panel, or by its window once for all of
    // its accounts.
    enum class NoticePage { kInPanel, kElsewhere };

    static constexpr int kLogLines = 200;
    static constexpr int kCarRowsShownAtLeast = 5;
    static constexpr int kCarRowsShownAtMost = 12;

    // The engine plays account with session's login.
    GamePanel(Clock& clock, AccountRecord& account, PlatformSession& session,
              QWidget* parent = nullptr, NoticePage noticePage = NoticePage::kInPanel);
    // Stops the engine first if that has not been done.
    ~GamePanel() override;
    Q_DISABLE_COPY_MOVE(GamePanel)

    // Starts the engine (paused unless the account asked to start at once) and shows the
    // notice page. Again after StopEngine, with a new engine.
    void Start();
    // The start/pause button's two ends, for a window that acts on several accounts at once:
    // nothing happens when the engine is already where it is asked to be.
    void Resume();
    void Pause();
    // Tells the engine to quit, waits for the work in hand to end whole, and shows what the
    // engine told until then. Safe to call more than once.
    void StopEngine();
    // Only tells the engine to quit, so that a window ending several engines has them all
    // finish their work at once before it waits for each with StopEngine.
    void QuitEngine();

    // ---- Display operations (this window's thread) ----
    // A line of the panel's own, after every line the engine has told so far.
    void AddLog(const std::string& message);
    // Lines already stamped, oldest first.
    void AddLogLines(const std::vector<std::string>& lines);
    void ShowUserInfo(const Friend& userInfo);
    void ShowPark(const Park& park, bool own);
    void ShowFriends(const FriendList& friends);
    void ShowCarList(const CarList& cars, std::int64_t serverNow);
    void UpdateCarRow(const Car& car, std::int64_t serverNow);
    void ShowEarnings(const CarList& cars, const Park& ownScene, std::int64_t serverNow);
    void MarkReportTargets(const ReportMarks& marks);

    // The game settings were changed: a running engine restarts its timers with them.
    void OnSettingsChanged();
    // The platform asks for a captcha for account `uin` during play.
    void OnCaptchaRequest(std::uintptr_t uin);

    // The engine signs in again after the platform ended the login and needs a person: the
    // captcha prompt (with the captcha type as its hint) or the password prompt, after a
    // notification.
    std::optional<std::string> OnSessionCaptcha(const CaptchaRequest& request);
    std::optional<std::string> OnSessionLogin(std::uint32_t uin);

    void SetCaptchaPrompt(CaptchaPrompt prompt) { captchaPrompt_ = std::move(prompt); }
    void SetLoginPrompt(LoginPrompt prompt) { loginPrompt_ = std::move(prompt); }
    void SetNotifier(Notifier notifier) { notifier_ = std::move(notifier); }
    void SetMarketOpener(MarketOpener opener) { marketOpener_ = std::move(opener); }
    // Where the window starts the engine itself, after signing the account in: the start
    // button pressed while no engine plays asks it to, rather than only turning over.
    void SetStartHandler(std::function<void()> handler) { startHandler_ = std::move(handler); }
    // Once set, the engine's questions go to the router instead of this panel's own prompts.
    void SetQuestionRouter(QuestionRouter router) { questionRouter_ = std::move(router); }
    // A question of the engine, on this window's thread: routed, or asked by the panel's own
    // prompt and answered when it closes.
    void AskPerson(PersonQuestion question);
    // The notice channels that tell a person away from the computer when a prompt waits for
    // them. Before Start.
    void SetNoticeChannels(const notify::NoticeSettings& settings);

    bool paused() const { return paused_; }
    const QString& captchaAnswer() const { return captchaAnswer_; }
    const QString& slotTitle() const { return slotTitle_; }
    // The engine, while it lives (null before Start and after StopEngine).
    GameEngine* engine() { return engine_.get(); }
    bool engineRuns() const { return engine_ != nullptr; }
    // The friends the account has listed while this panel played it.
    const KnownFriends& knownFriends() const { return knownFriends_; }
    // What the engines of this panel have done and what the latest is doing; any thread.
    const EngineCounters& counters() const { return counters_; }
    PanelDisplay& display() { return *display_; }
    PersonQuestions& questions();
    PanelTableModel& friendModel() { return *friendModel_; }
    PanelTableModel& carModel() { return *carModel_; }
    PanelTableModel& slotModel() { return *slotModel_; }

Q_SIGNALS:
    // The header shows new figures and the account's nick may have changed.
    void userInfoChanged();

private:
    void CreateWidgets(NoticePage noticePage);
    void ConnectWidgets();
    QWidget* CreateHeader();
    QTableView* CreateList(const QString& name, const QString& accessibleName,
                           PanelTableModel* model);
    QLabel* CreateLink(const QString& text, const QString& name, const QString& accessibleName);
    // The car list's height: whole rows, every car's up to a dozen, and then it scrolls by rows.
    void FitCarListToRows();

    void PostToEngine(EngineMessage message);
    void OnUserInfoChanged();
    void ToggleStartPause();
    void StickOrReportAll();
    // Asks the engine for copies of its records; the market opens once they are here.
    void OpenMarket();
    void RunMarket(MarketRecords records);
    void ClearLog();
    void ShowStartPauseText();

    Clock& clock_;
    AccountRecord& account_;
    PlatformSession& session_;

    // The header's figures, in the order of its labels.
    enum Figure {
        kCash,
        kExp,
        kAssets,
        kLevel,
        kRank,
        kCars,
        kDoubleCards,
        kDeconfisCards,
        kTryCarCards,
        kParts,
        kFigureCount
    };
    std::array<std::int32_t, kFigureCount> figures_{};
    std::array<QLabel*, kFigureCount> figureLabels_{};

    PanelTableModel* friendModel_ = nullptr;
    PanelTableModel* carModel_ = nullptr;
    PanelTableModel* slotModel_ = nullptr;
    QTableView* friendList_ = nullptr;
    QTableView* carList_ = nullptr;
    QTableView* slotList_ = nullptr;
    QListWidget* logList_ = nullptr;
    QPushButton* startButton_ = nullptr;
    QGroupBox* slotGroup_ = nullptr;
    QLabel* refreshFriendsLink_ = nullptr;
    QLabel* reportAllLink_ = nullptr;
    QLabel* clearLogLink_ = nullptr;
    QLabel* marketLink_ = nullptr;
    QLabel* moveAllLink_ = nullptr;
    QLabel* refreshCarsLink_ = nullptr;
    QLabel* stickAllLink_ = nullptr;
    QLabel* mySlotsLink_ = nullptr;
    QLabel* refreshSlotsLink_ = nullptr;
    WebView* noticeView_ = nullptr;

    QString slotTitle_;
    QString captchaAnswer_;
    QString captchaHint_;
    bool paused_;
    // Whether the places shown are the user's own park, whose earnings the engine refreshes.
    bool slotsOwn_ = false;
    bool stopping_ = false;
    bool startedBefore_ = false;
    bool noticeShown_ = false;
    // The market's records are on their way, or the market is open.
    bool marketPending_ = false;
    CaptchaPrompt captchaPrompt_;
    LoginPrompt loginPrompt_;
    Notifier notifier_;
    MarketOpener marketOpener_;
    QuestionRouter questionRouter_;
    std::function<void()> startHandler_;

    // Destroyed in reverse: the engine first (after StopEngine), then its display and its
    // questions, then the carrier of their hand-overs, then the notices the questions send.
    std::unique_ptr<notify::Notifier> notices_;
    GuiCaller caller_;
    std::unique_ptr<PanelDisplay> display_;
    std::unique_ptr<PanelQuestions> questions_;
    KnownFriends knownFriends_;  // before the engine, which writes it
    EngineCounters counters_;    // likewise; kept across the engines of a stop and a start
    std::unique_ptr<GameEngine> engine_;
};

}  // namespace kelvarin::gui
