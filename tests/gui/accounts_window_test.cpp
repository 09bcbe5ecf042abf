// Several accounts in one main window against the in-process sandbox: side by side with their
// own logins, a tab closed under a playing neighbour, the accounts coming back at the next
// start, the engines' questions taking their turn, the overview's batch buttons, and the
// accounts a person must sign in at the start.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/clock.h"
#include "fake_alert_sound.h"
#include "game/game_install.h"
#include "game/server_time.h"
#include "gui/common/power_off.h"
#include "gui/common/web_view.h"
#include "gui/login/captcha_dialog.h"
#include "gui/login/login_dialog.h"
#include "gui/screens/accounts_overview.h"
#include "gui/screens/accounts_table_model.h"
#include "gui/screens/game_panel.h"
#include "gui/shell/account_tab.h"
#include "gui/shell/main_window.h"
#include "gui/shell/question_prompts.h"
#include "gui/shell/start_up.h"
#include "gui_test_support.h"
#include "login/password_digest.h"
#include "maker/maker_site.h"
#include "panel_test_fixture.h"
#include "sandbox.h"
#include "scoped_temp_home.h"
#include "script_clock.h"
#include "settings/account_list.h"
#include "settings/account_lock.h"
#include "settings/account_record.h"
#include "settings/app_config.h"
#include "transport/platform_session.h"
#include "transport/services.h"
#include "update/update_info.h"
#include "url_recorder.h"
#include "world_on_engine_clock.h"

namespace kelvarin::gui::test {
namespace {

constexpr const char* kPassword = "kelvarin-demo";
constexpr std::uint32_t kDemo = 10001;
constexpr std::uint32_t kFleet = sandbox::kFirstFleetAccount;  // 20001, 20002, ...
constexpr int kFleetSize = 10;
// Engines that play for real take real seconds to sign in, open the game and park; the
// thread checker slows them manyfold.
constexpr int kPlayWaitMs = 90000;

// The visible window of this kind, or null.
template <typename T>
T* TopLevel() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<T*>(widget); window != nullptr && window->isVisible()) {
            return window;
        }
    }
    return nullptr;
}

class RecordingPowerOff final : public PowerOff {
public:
    bool Request() override {
        ++requests;
        return true;
    }
    int requests = 0;
};

// The sandbox with the demo accounts and a fleet of eleven, the game on the windows' clock (ten
// game minutes a real second), the maker's site, and a settings folder pointed at it. The
// version document's requests are counted as they come.
class AccountsWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        WebView::SetDefaultMode(WebView::Mode::kTextBrowser);
        clock_ = std::make_unique<ScaledClock>(ClockFactor());
        sandbox::SandboxOptions options;
        options.port = 0;
        options.quiet = true;
        options.seed = 7;
        options.accounts = sandbox::DefaultDemoAccounts();
        for (auto& fleet : sandbox::FleetAccounts(kFleetSize + 1)) {
            options.accounts.push_back(fleet);
        }
        sandbox_ = std::make_unique<sandbox::Sandbox>(options);
        game_ = sandbox::InstallGame(*sandbox_,
                                     std::make_shared<kelvarin::test::WorldOnEngineClock>(*clock_));
        sandbox_->AddService(std::make_unique<sandbox::MakerSite>());
        sandbox_->AddAnswerObserver([this](const sandbox::Request& request, auto) {
            if (request.path.find("/trell2/version.js") != std::string::npos) {
                versionRequests_.fetch_add(1);
            }
        });
        ASSERT_TRUE(sandbox_->Start());
        ResetServerTime();
        WriteServicesFile(folder(), "127.0.0.1:" + std::to_string(sandbox_->port()));
    }

    void TearDown() override {
        sandbox_->Stop();
        ResetServerTime();
    }

    const std::filesystem::path& folder() const { return home_.root(); }

    // The account's file as an earlier run left it: starting at once, with its password
    // remembered as a hash (or none, or a wrong one).
    void SaveAccountFile(std::uint32_t uin, const std::string& password = kPassword) {
        AccountRecord record;
        record.Update([&](AccountSettings& account) {
            account.uin = uin;
            account.startNow = true;
            account.saveHash = !password.empty();
            account.hashs = password.empty() ? std::string{} : HashPassword(password);
        });
        ASSERT_TRUE(SaveAccount(record, folder()));
    }

    // The demo and the fleet account remembered, the demo the login dialog's default, as a
    // program from before the list of accounts to bring back left its folder.
    void RememberDemoAndFleet() {
        SaveAccountFile(kDemo);
        SaveAccountFile(kFleet);
        AppConfig saved;
        saved.defaultUin = kDemo;
        ASSERT_TRUE(SaveAppConfig(folder(), saved));
    }

    // What a tab plays with, read from the account's file, as the start-up makes it.
    AccountParts Parts(std::uint32_t uin) {
        AccountParts parts;
        parts.record = std::make_unique<AccountRecord>(folder());
        parts.record->Update([uin](AccountSettings& account) { account.uin = uin; });
        LoadAccount(*parts.record, folder());
        parts.session = std::make_unique<PlatformSession>(ServicesOfSettingsFolder(folder()));
        return parts;
    }

    // The window's hooks as the start-up wires the list of accounts to bring back.
    MainWindowHooks ListHooks() {
        MainWindowHooks hooks;
        hooks.accountPlaying = [this](std::uint32_t uin) { RecordAccountPlaying(folder(), uin); };
        hooks.accountStopped = [this](std::uint32_t uin) { RecordAccountStopped(folder(), uin); };
        return hooks;
    }

    // A window shown as far as it can tell but never painted (see main_window_test.cpp).
    std::unique_ptr<MainWindow> NewWindow(MainWindowHooks hooks) {
        auto window = std::make_unique<MainWindow>(*clock_, config_, std::move(hooks));
        window->setAttribute(Qt::WA_DontShowOnScreen);
        window->show();
        return window;
    }

    static std::optional<AccountSummary> SummaryOf(MainWindow& window, std::uint32_t uin) {
        for (const AccountSummary& account : window.Summaries()) {
            if (account.uin == uin) {
                return account;
            }
        }
        return std::nullopt;
    }

    // The account plays as the window sees it: its engine in the game, cars earning.
    static bool Plays(MainWindow& window, std::uint32_t uin) {
        const std::optional<AccountSummary> account = SummaryOf(window, uin);
        return account && account->state == EngineState::kPlaying && account->carsEarning > 0;
    }

    static bool AllPlay(MainWindow& window, const std::vector<std::uint32_t>& uins) {
        return std::all_of(uins.begin(), uins.end(),
                           [&](std::uint32_t uin) { return Plays(window, uin); });
    }

    static std::string Describe(MainWindow& window) {
        std::string text;
        for (const AccountSummary& account : window.Summaries()) {
            text += std::to_string(account.uin) + ": " + EngineStateName(account.state) +
                    ", cars earning " + std::to_string(account.carsEarning) + ", moves " +
                    std::to_string(account.movesToday) + "\n";
        }
        return text;
    }

    // A window playing these accounts, each brought back on its remembered hash.
    std::unique_ptr<MainWindow> PlayingWindow(const std::vector<std::uint32_t>& uins,
                                              MainWindowHooks hooks) {
        for (const std::uint32_t uin : uins) {
            SaveAccountFile(uin);
        }
        auto window = NewWindow(std::move(hooks));
        for (const std::uint32_t uin : uins) {
            window->BringBack(Parts(uin));
        }
        EXPECT_TRUE(WaitUntil([&] { return AllPlay(*window, uins); }, kPlayWaitMs))
            << Describe(*window);
        return window;
    }

    std::vector<std::uint32_t> Listed() const {
        std::vector<std::uint32_t> listed = ReadAccountsToBringBack(folder()).uins;
        std::sort(listed.begin(), listed.end());
        return listed;
    }

    // The engine answered the game again after this reading.
    static bool AnsweredSince(MainWindow& window, std::uint32_t uin, std::int64_t callsOk) {
        AccountTab* tab = window.Tab(uin);
        return tab != nullptr && tab->panel().counters().Read().callsOk > callsOk;
    }

    // The program from its start to its end, with tick run every 20 ms meanwhile: it looks at
    // the windows and acts as the person at them would.
    int RunProgramWatching(const std::function<void()>& tick) {
        QTimer watch;
        watch.setInterval(20);
        // A run that never gets where the test leads it fails rather than hangs.
        const QDeadlineTimer deadline(2 * kPlayWaitMs);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!deadline.hasExpired()) {
                tick();
                return;
            }
            ADD_FAILURE() << "the program did not get there in time";
            watch.stop();
            if (auto* login = TopLevel<LoginDialog>()) {
                login->reject();
            }
            if (auto* window = TopLevel<MainWindow>()) {
                window->End();
            }
        });
        watch.start();
        const int status = RunProgram(folder(), *clock_);
        watch.stop();
        return status;
    }

    // The logins the platform was asked for with this account, refused ones too.
    int LoginRequests(std::uint32_t uin) const {
        int count = 0;
        for (const auto& request : sandbox_->Requests()) {
            count +=
                request.target.rfind("/login?", 0) == 0 &&
                        request.target.find("u=" + std::to_string(uin) + "&") != std::string::npos
                    ? 1
                    : 0;
        }
        return count;
    }

    std::int64_t CrossedLogins() const { return game_.sessions->crossedLogins(); }
    int ServerMoves(std::uint32_t uin) const {
        return game_.followed.at(std::to_string(uin))->Row()["moves"].asInt();
    }

    // Ten game minutes a real second, unless a test's fixture says otherwise.
    virtual double ClockFactor() const { return 600.0; }

    std::unique_ptr<ScaledClock> clock_;
    kelvarin::test::ScopedTempHome home_;
    std::unique_ptr<sandbox::Sandbox> sandbox_;
    sandbox::GameInstallation game_;
    std::atomic<int> versionRequests_{0};
    AppConfig config_;
    MessageBoxRecorder boxes_;
};

// Clicks the dialog's login button once the account check has enabled it; true once clicked.
bool ClickLoginWhenReady(LoginDialog& login) {
    auto& button = Child<QPushButton>(login, "loginButton");
    if (!button.isEnabled()) {
        return false;
    }
    button.click();
    return true;
}

std::vector<std::uint32_t> FleetOf(int count) {
    std::vector<std::uint32_t> uins;
    for (int i = 0; i < count; ++i) {
        uins.push_back(kFleet + static_cast<std::uint32_t>(i));
    }
    return uins;
}

// On real time: accounts that sign in together open the game in the same second.
class AccountsInTheSameSecondTest : public AccountsWindowTest {
protected:
    double ClockFactor() const override { return 1.0; }

    // The client tokens the game's canvas gave the account between these two times.
    std::set<std::int64_t> TokensOf(std::uint32_t uin, std::int64_t from, std::int64_t to) const {
        std::set<std::int64_t> tokens;
        for (std::int64_t second = from; second <= to; ++second) {
            if (game_.sessions->HasToken(std::to_string(uin), second)) {
                tokens.insert(second);
            }
        }
        return tokens;
    }
};

// Two accounts, then ten, brought back on their remembered hashes into one window: each
// signs in on its own session, claims its account, opens the game and parks, and no request
// of one ever carries another's login. The canvas gives its time stamp as the client token,
// so accounts that open the game in the same second share one; the game tells them apart by
// their cookies, and the window needs no stagger between them.
TEST_F(AccountsInTheSameSecondTest, AccountsPlaySideBySideEachWithItsOwnLogin) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> uins;
    };
    const Case cases[] = {
        // Accounts apart from the ten's: a car just moved stays put for a while.
        {"two accounts", {kDemo, kFleet + kFleetSize}},
        {"ten accounts", FleetOf(kFleetSize)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<std::uint32_t, int> loginsBefore;
        std::map<std::uint32_t, int> movesBefore;
        for (const std::uint32_t uin : c.uins) {
            SaveAccountFile(uin);
            loginsBefore[uin] = sandbox_->login().LoginCount(std::to_string(uin));
            movesBefore[uin] = ServerMoves(uin);
        }
        const std::int64_t from = clock_->NowSeconds();
        auto window = NewWindow(ListHooks());
        for (const std::uint32_t uin : c.uins) {
            window->BringBack(Parts(uin));
        }
        ASSERT_TRUE(WaitUntil([&] { return AllPlay(*window, c.uins); }, kPlayWaitMs))
            << Describe(*window);
        const std::int64_t to = clock_->NowSeconds();
        std::map<std::int64_t, int> accountsOfToken;
        for (const std::uint32_t uin : c.uins) {
            for (const std::int64_t token : TokensOf(uin, from, to)) {
                ++accountsOfToken[token];
            }
        }
        const bool shared = std::any_of(accountsOfToken.begin(), accountsOfToken.end(),
                                        [](const auto& token) { return token.second > 1; });
        if (c.uins.size() > 2) {
            // Ten accounts open the game within a few seconds: some share a token.
            EXPECT_TRUE(shared) << to - from << " seconds";
        }
        // Each moves its own cars from its own panel: the game saw the moves, and the window
        // counts them.
        for (const std::uint32_t uin : c.uins) {
            ClickLink(window->Tab(uin)->panel(), "moveAllLink");
        }
        EXPECT_TRUE(WaitUntil(
            [&] {
                return std::all_of(c.uins.begin(), c.uins.end(), [&](std::uint32_t uin) {
                    const std::optional<AccountSummary> account = SummaryOf(*window, uin);
                    return ServerMoves(uin) > movesBefore[uin] && account->movesToday > 0;
                });
            },
            kPlayWaitMs))
            << Describe(*window);

        EXPECT_EQ(CrossedLogins(), 0);
        std::vector<std::string> tokens;
        for (const std::uint32_t uin : c.uins) {
            SCOPED_TRACE(uin);
            EXPECT_EQ(sandbox_->login().LoginCount(std::to_string(uin)), loginsBefore[uin] + 1);
            EXPECT_TRUE(AccountLock(folder(), uin).busy());
            AccountTab& tab = *window->Tab(uin);
            EXPECT_EQ(tab.panel().counters().Read().state, EngineState::kPlaying);
            tokens.push_back(std::to_string(tab.session().token()));
        }
        std::sort(tokens.begin(), tokens.end());
        EXPECT_EQ(std::unique(tokens.begin(), tokens.end()), tokens.end()) << "one login each";
        EXPECT_EQ(Listed(), c.uins);

        window.reset();
        for (const std::uint32_t uin : c.uins) {
            EXPECT_TRUE(AccountLock(folder(), uin).held()) << uin << " is free again";
            RecordAccountStopped(folder(), uin);
        }
    }
}

// Closing a tab asks first; a no keeps it playing. Once confirmed, only that account's engine
// stops: the other plays on, the closed one leaves the overview and the list to bring back, and
// its claim is free for another program.
TEST_F(AccountsWindowTest, ClosingATabStopsOnlyThatAccountAndReleasesIt) {
    auto window = PlayingWindow({kDemo, kFleet}, ListHooks());
    ASSERT_EQ(Listed(), (std::vector<std::uint32_t>{kDemo, kFleet}));

    boxes_.Answer(QMessageBox::No);
    EXPECT_FALSE(window->CloseAccount(kFleet));
    ASSERT_EQ(boxes_.shown().size(), 1u);
    EXPECT_EQ(boxes_.shown()[0].caption, "关闭账号");
    EXPECT_TRUE(boxes_.shown()[0].text.contains(QString::number(kFleet)));
    ASSERT_NE(window->Tab(kFleet), nullptr);
    EXPECT_TRUE(window->Tab(kFleet)->started());

    // The tab's own close button, answered yes.
    auto& tabs = Child<QTabWidget>(*window, "tabSheet");
    const int index = tabs.indexOf(window->Tab(kFleet));
    auto* closeButton =
        qobject_cast<QAbstractButton*>(tabs.tabBar()->tabButton(index, QTabBar::RightSide));
    ASSERT_NE(closeButton, nullptr);
    closeButton->click();
    EXPECT_EQ(boxes_.shown().size(), 2u);
    EXPECT_EQ(window->Tab(kFleet), nullptr);
    EXPECT_EQ(window->overview().model().RowOf(kFleet), -1);
    EXPECT_EQ(Listed(), std::vector<std::uint32_t>{kDemo});
    EXPECT_TRUE(AccountLock(folder(), kFleet).held()) << "the closed account is free again";
    EXPECT_TRUE(AccountLock(folder(), kDemo).busy());

    const std::int64_t calls = window->Tab(kDemo)->panel().counters().Read().callsOk;
    const int movesBefore = ServerMoves(kDemo);
    ClickLink(window->Tab(kDemo)->panel(), "moveAllLink");
    EXPECT_TRUE(WaitUntil([&] { return ServerMoves(kDemo) > movesBefore; }, kPlayWaitMs));
    EXPECT_TRUE(AnsweredSince(*window, kDemo, calls));
    EXPECT_TRUE(Plays(*window, kDemo)) << Describe(*window);
    EXPECT_EQ(CrossedLogins(), 0);
}

// A tab waiting for its password whose login dialog signs another account in plays that
// account; the one it waited for no longer comes back by itself, the new one does.
TEST_F(AccountsWindowTest, ATabSignedInAsAnotherAccountPlaysItAndForgetsTheFirst) {
    const std::uint32_t waiting = kFleet;
    const std::uint32_t chosen = kFleet + 1;
    SaveAccountFile(waiting, "");
    ASSERT_TRUE(RecordAccountPlaying(folder(), waiting));
    MainWindowHooks hooks = ListHooks();
    hooks.newAccount = [this] { return Parts(0); };
    std::vector<std::uint32_t> opened;
    hooks.signIn = [&](QWidget*, AccountRecord& record, PlatformSession&, std::uint32_t uin,
                       const std::function<bool(std::uint32_t)>&) -> std::optional<AccountLock> {
        // The person picks another account in the dialog and signs it in.
        opened.push_back(uin);
        record.Update([&](AccountSettings& account) { account.uin = chosen; });
        return AccountLock(folder(), chosen);
    };
    auto window = NewWindow(std::move(hooks));
    window->AddAccount(Parts(waiting));
    window->AskPersonToSignIn(waiting);
    ASSERT_TRUE(WaitUntil([&] { return window->Tab(chosen) != nullptr; }));
    EXPECT_EQ(opened, std::vector<std::uint32_t>{waiting});
    EXPECT_EQ(window->Tab(waiting), nullptr);
    EXPECT_TRUE(window->Tab(chosen)->claimed());
    EXPECT_EQ(Listed(), std::vector<std::uint32_t>{chosen});
}

// The overview's buttons act on the checked accounts only: both pause and resume together;
// the one stopped leaves the list to bring back while the other plays on, and the start
// button plays it again on the claim it kept.
TEST_F(AccountsWindowTest, TheOverviewsButtonsPauseResumeStopAndStartTheCheckedAccounts) {
    auto window = PlayingWindow({kDemo, kFleet}, ListHooks());
    AccountsOverview& overview = window->overview();
    AccountsTableModel& model = overview.model();
    const auto state = [&](std::uint32_t uin) {
        return window->Tab(uin)->panel().counters().Read().state;
    };
    const auto both = [&](EngineState wanted) {
        return state(kDemo) == wanted && state(kFleet) == wanted;
    };

    model.SetAllChecked(true);
    Child<QPushButton>(overview, "pauseCheckedButton").click();
    EXPECT_TRUE(WaitUntil([&] { return both(EngineState::kPaused); }, kPlayWaitMs))
        << Describe(*window);
    EXPECT_TRUE(window->Tab(kDemo)->panel().paused());
    EXPECT_TRUE(window->Tab(kFleet)->panel().paused());

    Child<QPushButton>(overview, "startCheckedButton").click();
    EXPECT_TRUE(WaitUntil([&] { return both(EngineState::kPlaying); }, kPlayWaitMs))
        << Describe(*window);

    model.SetChecked(model.RowOf(kDemo), false);
    Child<QPushButton>(overview, "stopCheckedButton").click();
    EXPECT_FALSE(window->Tab(kFleet)->started());
    EXPECT_EQ(SummaryOf(*window, kFleet)->state, EngineState::kStopped);
    EXPECT_EQ(Listed(), std::vector<std::uint32_t>{kDemo});
    EXPECT_TRUE(window->Tab(kDemo)->started());
    const std::int64_t calls = window->Tab(kDemo)->panel().counters().Read().callsOk;
    EXPECT_TRUE(WaitUntil([&] { return AnsweredSince(*window, kDemo, calls); }, kPlayWaitMs));

    // Still checked: the start button plays it again, without a new login.
    const int logins = sandbox_->login().LoginCount(std::to_string(kFleet));
    Child<QPushButton>(overview, "startCheckedButton").click();
    EXPECT_TRUE(WaitUntil([&] { return Plays(*window, kFleet); }, kPlayWaitMs))
        << Describe(*window);
    EXPECT_EQ(Listed(), (std::vector<std::uint32_t>{kDemo, kFleet}));
    EXPECT_EQ(sandbox_->login().LoginCount(std::to_string(kFleet)), logins);
    EXPECT_EQ(CrossedLogins(), 0);
}

// Three logins end while the accounts play and the platform wants a captcha to sign each in
// again. The first account's prompt is shown, named; the others wait their turn in the order
// they came. Answering the first signs it in again and shows the second; closing the second's
// tab takes its prompt away and shows the third, whose answer signs it in. Nobody ends the
// program, and the others play on.
TEST_F(AccountsWindowTest, TheAccountsCaptchasTakeTheirTurnsInOnePrompt) {
    FakeAlertSound sound;
    RecordingPowerOff powerOff;
    // The prompts' countdowns stand still: however slow the run, no prompt gives up by itself.
    kelvarin::test::ScriptClock personClock;
    int programEnds = 0;
    QuestionPromptParts parts{folder(),     &sound,   &powerOff,
                              &personClock, &config_, [&] { ++programEnds; }};
    MainWindowHooks hooks = ListHooks();
    hooks.questionPrompt = [&parts](const PersonQuestion& question, QWidget* window) {
        return MakeQuestionPrompt(question, window, parts);
    };
    sandbox_->login().SetCaptchaOnRelogin(true);
    const std::uint32_t third = kFleet + 1;
    auto window = PlayingWindow({kDemo, kFleet, third}, hooks);
    QuestionQueue& questions = window->questions();
    const auto shownTitle = [&] {
        return questions.shownPrompt() == nullptr ? QString()
                                                  : questions.shownPrompt()->windowTitle();
    };
    const auto shows = [&](std::uint32_t uin) {
        return WaitUntil([&] { return questions.shownAccount() == uin; }, kPlayWaitMs) &&
               shownTitle().startsWith(QStringLiteral("账号 %1 ").arg(uin));
    };
    // The prompt's answer, once its image has come: the platform takes the latest image's.
    const auto answer = [&](std::uint32_t uin) {
        std::string text;
        EXPECT_TRUE(WaitUntil(
            [&] {
                text = sandbox_->login().LastCaptchaAnswer(std::to_string(uin));
                return !text.empty();
            },
            kPlayWaitMs));
        auto* prompt = dynamic_cast<CaptchaDialog*>(questions.shownPrompt());
        ASSERT_NE(prompt, nullptr);
        Child<QLineEdit>(*prompt, "answerEdit").setText(QString::fromStdString(text));
        Child<QPushButton>(*prompt, "okButton").click();
    };
    const auto signedInAgain = [&](std::uint32_t uin) {
        return WaitUntil([&] { return HasLogLine(window->Tab(uin)->panel(), "重新登录成功!"); },
                         kPlayWaitMs);
    };

    sandbox_->login().EndSessions(std::to_string(kDemo));
    ASSERT_TRUE(shows(kDemo)) << Describe(*window) << shownTitle().toStdString();
    for (const std::uint32_t uin : {kFleet, third}) {
        sandbox_->login().EndSessions(std::to_string(uin));
        ASSERT_TRUE(WaitUntil([&] { return questions.Asks(uin); }, kPlayWaitMs))
            << Describe(*window);
    }
    EXPECT_EQ(questions.waiting(), 3);
    EXPECT_EQ(questions.shownAccount(), kDemo);
    EXPECT_TRUE(SummaryOf(*window, kFleet)->personNeeded);
    EXPECT_EQ(window->findChildren<QDialog*>(QStringLiteral("CaptchaDialog")).size(), 1);

    answer(kDemo);
    EXPECT_TRUE(shows(kFleet)) << shownTitle().toStdString();
    EXPECT_TRUE(signedInAgain(kDemo));

    QPointer<QDialog> fleetPrompt = questions.shownPrompt();
    EXPECT_TRUE(window->CloseAccount(kFleet));
    EXPECT_TRUE(shows(third)) << shownTitle().toStdString();
    // Gone from the screen at once; deleted once the loop is back at its own level.
    EXPECT_TRUE(fleetPrompt.isNull() || !fleetPrompt->isVisible());
    EXPECT_TRUE(AccountLock(folder(), kFleet).held());
    answer(third);
    EXPECT_TRUE(signedInAgain(third));
    EXPECT_EQ(questions.waiting(), 0);
    EXPECT_EQ(questions.shownPrompt(), nullptr);
    for (const std::uint32_t uin : {kDemo, third}) {
        SCOPED_TRACE(uin);
        EXPECT_EQ(sandbox_->login().LoginCount(std::to_string(uin)), 2);
        const std::int64_t calls = window->Tab(uin)->panel().counters().Read().callsOk;
        EXPECT_TRUE(WaitUntil([&] { return AnsweredSince(*window, uin, calls); }, kPlayWaitMs));
        EXPECT_FALSE(SummaryOf(*window, uin)->personNeeded);
    }
    EXPECT_EQ(programEnds, 0);
    EXPECT_EQ(powerOff.requests, 0);
    EXPECT_EQ(CrossedLogins(), 0);
}

// The first run signs in the default account through the login dialog and adds a second one
// through the menu, whose dialog opens on it with its remembered password; both play until
// the exit entry. The next run brings both back without any login dialog, and both play.
// The version document is asked for once per run, however many accounts sign in.
TEST_F(AccountsWindowTest, TheAccountsPlayingAtTheEndComeBackAtTheNextStart) {
#if defined(__SANITIZE_THREAD__)
    // A big window painted over and over has Qt fill it in slices on its own pool of threads,
    // inside libraries built without the checker's instrumentation.
    GTEST_SKIP() << "Qt's own pooled drawing is not instrumented";
#endif
    RememberDemoAndFleet();
    UrlRecorder urls;

    struct Run {
        std::vector<QString> dialogs;  // each login dialog's title and account, as opened
        bool signedInFirst = false;
        bool added = false;
        bool signedInSecond = false;
        bool bothPlayed = false;
    };
    const auto watch = [&](Run& run) {
        return [&run] {
            if (auto* login = TopLevel<LoginDialog>()) {
                const QString seen = login->windowTitle() + " " +
                                     Child<QComboBox>(*login, "accountBox").currentText();
                if (run.dialogs.empty() || run.dialogs.back() != seen) {
                    run.dialogs.push_back(seen);
                }
                bool& clicked = run.added ? run.signedInSecond : run.signedInFirst;
                if (!clicked) {
                    clicked = ClickLoginWhenReady(*login);
                }
                return;
            }
            auto* window = TopLevel<MainWindow>();
            if (window == nullptr || !Plays(*window, kDemo)) {
                return;
            }
            if (!run.added && window->Tab(kFleet) == nullptr) {
                run.added = true;
                Child<QAction>(*window, "addAccountAction").trigger();
            } else if (Plays(*window, kFleet)) {
                run.bothPlayed = true;
                Child<QAction>(*window, "exitAction").trigger();
            }
        };
    };

    Run first;
    EXPECT_EQ(RunProgramWatching(watch(first)), 0);
    EXPECT_TRUE(first.bothPlayed);
    ASSERT_EQ(first.dialogs.size(), 2u);
    EXPECT_TRUE(first.dialogs[0].endsWith(" 10001")) << first.dialogs[0].toStdString();
    EXPECT_EQ(first.dialogs[1], QStringLiteral("添加账号 20001"));
    EXPECT_EQ(Listed(), (std::vector<std::uint32_t>{kDemo, kFleet}));
    EXPECT_EQ(versionRequests_.load(), 1);
    EXPECT_TRUE(AccountLock(folder(), kDemo).held());
    EXPECT_TRUE(AccountLock(folder(), kFleet).held());

    Run second;
    second.added = true;  // nothing to add: both come back by themselves
    EXPECT_EQ(RunProgramWatching(watch(second)), 0);
    EXPECT_TRUE(second.bothPlayed);
    EXPECT_TRUE(second.dialogs.empty()) << second.dialogs.front().toStdString();
    EXPECT_EQ(Listed(), (std::vector<std::uint32_t>{kDemo, kFleet}));
    EXPECT_EQ(versionRequests_.load(), 2);
    for (const std::uint32_t uin : {kDemo, kFleet}) {
        EXPECT_EQ(sandbox_->login().LoginCount(std::to_string(uin)), 2) << uin;
    }
    EXPECT_EQ(CrossedLogins(), 0);
    EXPECT_TRUE(boxes_.shown().empty());
    SetCurrentUpdateInfo(UpdateInfo{});
}

// At the start, the accounts that cannot come back by themselves get the login dialog opened
// on each, one at a time, over the window already shown: the one without a remembered hash
// at once, the one whose hash the platform refuses once the refusal is in. The person signs
// the first in and leaves the second, which waits in its tab; its own start button asks the
// person again rather than sending the refused hash a second time. An account another program
// plays is left to it: its tab says so, and nobody is asked.
TEST_F(AccountsWindowTest, AccountsThatNeedAPersonAtTheStartGetTheLoginDialog) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "Qt's own pooled drawing is not instrumented";
#endif
    const std::uint32_t noHash = kFleet;
    const std::uint32_t refused = kFleet + 1;
    const std::uint32_t elsewhere = kFleet + 2;
    SaveAccountFile(kDemo);
    SaveAccountFile(noHash, "");
    SaveAccountFile(refused, "not-the-password");
    SaveAccountFile(elsewhere);
    for (const std::uint32_t uin : {kDemo, noHash, refused, elsewhere}) {
        ASSERT_TRUE(RecordAccountPlaying(folder(), uin));
    }
    const AccountLock otherProgram(folder(), elsewhere);
    ASSERT_TRUE(otherProgram.held());
    UrlRecorder urls;

    std::vector<std::uint32_t> dialogs;  // the account each login dialog opened on
    bool windowShownFirst = true;
    bool typed = false;
    bool clicked = false;
    bool startedAgain = false;
    bool elsewhereTold = false;
    bool done = false;
    const auto refusedWaits = [&](MainWindow& window) {
        return window.Tab(refused) != nullptr && !window.Tab(refused)->signingIn() &&
               SummaryOf(window, refused)->state == EngineState::kWaitingForPerson;
    };
    EXPECT_EQ(RunProgramWatching([&] {
                  auto* window = TopLevel<MainWindow>();
                  if (auto* login = TopLevel<LoginDialog>()) {
                      const std::uint32_t uin =
                          Child<QComboBox>(*login, "accountBox").currentText().toUInt();
                      if (!login->property("seen").toBool()) {
                          login->setProperty("seen", true);
                          dialogs.push_back(uin);
                          windowShownFirst =
                              windowShownFirst && window != nullptr && window->isVisible();
                          typed = false;
                          clicked = false;
                      }
                      if (uin == refused) {
                          login->reject();
                      } else if (!typed) {
                          auto& password = Child<QLineEdit>(*login, "passwordEdit");
                          password.setFocus();
                          QTest::keyClicks(&password, kPassword);
                          typed = true;
                      } else if (!clicked) {
                          clicked = ClickLoginWhenReady(*login);
                      }
                      return;
                  }
                  if (window == nullptr || done || !Plays(*window, kDemo) ||
                      !Plays(*window, noHash) || !refusedWaits(*window)) {
                      return;
                  }
                  if (AccountTab* tab = window->Tab(elsewhere);
                      tab == nullptr || tab->signingIn() ||
                      SummaryOf(*window, elsewhere)->state != EngineState::kStopped) {
                      return;
                  }
                  elsewhereTold = HasLogLine(
                      window->Tab(elsewhere)->panel(),
                      QStringLiteral("账号 %1 已在另一个程序中挂机，同一账号不能同时挂机两次。")
                          .arg(elsewhere));
                  if (!startedAgain && dialogs.size() == 2) {
                      startedAgain = true;
                      Child<QPushButton>(window->Tab(refused)->panel(), "startButton").click();
                  } else if (startedAgain && dialogs.size() == 3) {
                      done = true;
                      Child<QAction>(*window, "exitAction").trigger();
                  }
              }),
              0);
    EXPECT_TRUE(done);
    EXPECT_EQ(dialogs, (std::vector<std::uint32_t>{noHash, refused, refused}));
    EXPECT_TRUE(windowShownFirst);
    EXPECT_EQ(LoginRequests(refused), 1) << "a refused hash is never sent again";
    EXPECT_EQ(LoginRequests(noHash), 1);
    EXPECT_EQ(LoginRequests(elsewhere), 0);
    EXPECT_TRUE(elsewhereTold);
    EXPECT_EQ(sandbox_->login().LoginCount(std::to_string(noHash)), 1);
    EXPECT_EQ(versionRequests_.load(), 1);
    EXPECT_EQ(CrossedLogins(), 0);
    SetCurrentUpdateInfo(UpdateInfo{});
}

// The account signed in by the program's first login dialog is closed like any other: its
// claim goes with its tab, so that another program may play it, and the person can sign it
// in again in this window through the menu.
TEST_F(AccountsWindowTest, TheFirstAccountClosedIsFreeAndSignsInAgainThroughTheMenu) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "Qt's own pooled drawing is not instrumented";
#endif
    RememberDemoAndFleet();
    UrlRecorder urls;

    enum class Step { kFirst, kAddFleet, kClose, kAddDemoAgain, kEnd };
    Step step = Step::kFirst;
    std::vector<QString> dialogs;
    bool clicked = false;
    std::optional<bool> freeOnceClosed;
    EXPECT_EQ(RunProgramWatching([&] {
                  if (auto* login = TopLevel<LoginDialog>()) {
                      const QString seen = Child<QComboBox>(*login, "accountBox").currentText();
                      if (dialogs.empty() || dialogs.back() != seen) {
                          dialogs.push_back(seen);
                          clicked = false;
                      }
                      if (!clicked) {
                          clicked = ClickLoginWhenReady(*login);
                      }
                      return;
                  }
                  auto* window = TopLevel<MainWindow>();
                  if (window == nullptr) {
                      return;
                  }
                  switch (step) {
                      case Step::kFirst:
                          if (Plays(*window, kDemo)) {
                              step = Step::kAddFleet;
                              Child<QAction>(*window, "addAccountAction").trigger();
                          }
                          break;
                      case Step::kAddFleet:
                          if (Plays(*window, kFleet)) {
                              step = Step::kClose;
                              EXPECT_TRUE(window->CloseAccount(kDemo));
                              freeOnceClosed = AccountLock(folder(), kDemo).held();
                          }
                          break;
                      case Step::kClose:
                          step = Step::kAddDemoAgain;
                          Child<QAction>(*window, "addAccountAction").trigger();
                          break;
                      case Step::kAddDemoAgain:
                          if (window->Tab(kDemo) != nullptr && Plays(*window, kDemo)) {
                              step = Step::kEnd;
                              Child<QAction>(*window, "exitAction").trigger();
                          }
                          break;
                      case Step::kEnd:
                          break;
                  }
              }),
              0);
    EXPECT_EQ(step, Step::kEnd);
    ASSERT_TRUE(freeOnceClosed.has_value());
    EXPECT_TRUE(*freeOnceClosed) << "the closed account's claim went with its tab";
    EXPECT_EQ(dialogs, (std::vector<QString>{"10001", "20001", "10001"}));
    EXPECT_TRUE(boxes_.texts().size() == 1u && boxes_.shown()[0].caption == "关闭账号")
        << "only the close question, no refusal of the account";
    EXPECT_EQ(ReadAccountsToBringBack(folder()).uins, (std::vector<std::uint32_t>{kFleet, kDemo}));
    EXPECT_TRUE(AccountLock(folder(), kDemo).held());
    EXPECT_EQ(CrossedLogins(), 0);
    SetCurrentUpdateInfo(UpdateInfo{});
}

}  // namespace
}  // namespace kelvarin::gui::test
