// The game panel on the windows' thread: one refill of 2,000 friends, one earnings tick over
// 20 cars and a full park, the longest time the windows' thread stays away from its event
// loop while the engine plays a day at full speed against the in-process sandbox, and the same
// gap while ten accounts play side by side in the main window's tabs at 240 times real time.
//   QT_QPA_PLATFORM=offscreen kelvarin-panel-bench [--cases=day,ten] [--ten-hours=H]
//       [Google Benchmark options]
// --cases picks the played cases (both by default); --ten-hours is how many hours of the
// game's clock the ten accounts play once all of them are signed in (4, a minute of real time).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/clock.h"
#include "engine/game_engine.h"
#include "game/game_install.h"
#include "game/server_time.h"
#include "gui/common/web_view.h"
#include "gui/screens/game_panel.h"
#include "gui/screens/panel_display.h"
#include "gui/screens/panel_table_model.h"
#include "gui/shell/main_window.h"
#include "login/sign_in.h"
#include "login_service.h"
#include "maker/maker_site.h"
#include "sandbox.h"
#include "scoped_temp_home.h"
#include "script_clock.h"
#include "transport/gtk.h"
#include "transport/services.h"
#include "world_on_engine_clock.h"

namespace kelvarin::gui {
namespace {

constexpr std::int64_t kNow = test::ScriptClock::kStart;

FriendList ManyFriends(int count, int round) {
    FriendList friends;
    for (int i = 0; i < count; ++i) {
        auto entry = std::make_unique<Friend>();
        entry->uid = std::to_string(20000000 + i);
        entry->name = "好友" + std::to_string(i);
        entry->gold = 1234567 + i * 37 + round;
        entry->assets = 98765432 - i * 41;
        entry->parkFull = (i + round) % 3 == 0;
        friends.push_back(std::move(entry));
    }
    return friends;
}

CarList Cars(int count) {
    CarList cars;
    for (int i = 0; i < count; ++i) {
        auto car = std::make_unique<Car>();
        car->carId = 100 + i % 12;
        car->name = "车型" + std::to_string(i % 12);
        car->rate = 10 + i;
        car->parkTime = static_cast<std::int32_t>(kNow - 60 * i);
        cars.push_back(std::move(car));
    }
    return cars;
}

Park FullPark() {
    Park scene;
    scene.name = "我";
    for (size_t k = 0; k < scene.places.size(); ++k) {
        scene.places[k].carOwnerUid = std::to_string(30000000 + k);
        scene.places[k].carOwnerName = "邻居" + std::to_string(k);
        scene.places[k].carName = "宝马";
        scene.places[k].minutes = static_cast<std::int32_t>(10 * k);
    }
    return scene;
}

// A shown panel holding a big account.
struct FilledPanel {
    FilledPanel() : panel(clock, account, session) {
        panel.resize(900, 700);
        panel.show();
        panel.ShowFriends(ManyFriends(2000, 0));
        panel.ShowCarList(cars, kNow);
        panel.ShowPark(park, true);
        QCoreApplication::processEvents();
    }
    test::ScriptClock clock;
    AccountRecord account;
    PlatformSession session;  // no game behind it: the panel is only drawn
    GamePanel panel;
    CarList cars = Cars(20);
    Park park = FullPark();
};

// One refill as the engine's refresh does it, then the repaint it causes.
void BM_RefreshTwoThousandFriends(benchmark::State& state) {
    FilledPanel filled;
    const FriendList friends[2] = {ManyFriends(2000, 1), ManyFriends(2000, 2)};
    int round = 0;
    for (auto _ : state) {
        filled.panel.ShowFriends(friends[round++ % 2]);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_RefreshTwoThousandFriends)->Unit(benchmark::kMillisecond);

void BM_EarningsTick(benchmark::State& state) {
    FilledPanel filled;
    std::int64_t now = kNow;
    for (auto _ : state) {
        now += 60;
        for (auto& car : filled.cars) {
            car->earned += car->rate;
        }
        for (auto& slot : filled.park.places) {
            ++slot.minutes;
            slot.earned += 10;
        }
        filled.panel.ShowEarnings(filled.cars, filled.park, now);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_EarningsTick)->Unit(benchmark::kMillisecond);

// The panel's display as the engine reaches it, adding up the time the engine spends in each
// display call, that is, held by its view.
class TimedDisplay final : public EngineDisplay {
public:
    explicit TimedDisplay(EngineDisplay& display) : display_(display) {}
    void AddLog(const std::string& message) override {
        Time([&] { display_.AddLog(message); });
    }
    void AddLogEvent(const LogEvent& event) override {
        Time([&] { display_.AddLogEvent(event); });
    }
    void ShowUserInfo(const Friend& userInfo) override {
        Time([&] { display_.ShowUserInfo(userInfo); });
    }
    void ShowPark(const Park& park, bool own) override {
        Time([&] { display_.ShowPark(park, own); });
    }
    void ShowFriends(const FriendList& friends) override {
        Time([&] { display_.ShowFriends(friends); });
    }
    void ShowCarList(const CarList& cars, std::int64_t serverNow) override {
        Time([&] { display_.ShowCarList(cars, serverNow); });
    }
    void UpdateCarRow(const Car& car, std::int64_t serverNow) override {
        Time([&] { display_.UpdateCarRow(car, serverNow); });
    }
    void ShowEarnings(const CarList& cars, const Park& ownPark, std::int64_t serverNow) override {
        Time([&] { display_.ShowEarnings(cars, ownPark, serverNow); });
    }
    void MarkReportTargets(const ReportMarks& marks) override {
        Time([&] { display_.MarkReportTargets(marks); });
    }
    // Engine thread only while it runs.
    std::int64_t heldNs() const { return heldNs_; }

private:
    template <typename Work>
    void Time(Work work) {
        const auto start = std::chrono::steady_clock::now();
        work();
        heldNs_ += std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::steady_clock::now() - start)
                       .count();
    }
    EngineDisplay& display_;
    std::int64_t heldNs_ = 0;
};

// The engine plays a day on a virtual clock, so it calls the panel as fast as the panel
// serves it; a zero timer takes a turn of the event loop whenever nothing else is pending.
// The longest gap between two turns is the longest the window could not react.
int LongestGapWhilePlayingADay() {
    test::ScopedTempHome home;
    setenv("KELVARIN_KEY_FILE", (home.root() / "hash.key").c_str(), 1);
    test::ScriptClock clock;
    sandbox::SandboxOptions options;
    options.port = 0;
    options.quiet = true;
    options.players = 2100;
    sandbox::Sandbox sandbox(options);
    sandbox::WorldRules rules;
    rules.demoFriends = 2000;
    sandbox::InstallGame(sandbox, std::make_shared<test::WorldOnEngineClock>(clock), {}, rules);
    sandbox.AddService(std::make_unique<sandbox::MakerSite>());
    if (!sandbox.Start()) {
        std::fprintf(stderr, "the sandbox did not start\n");
        return 1;
    }
    PlatformSession session(Services::AllAt("127.0.0.1:" + std::to_string(sandbox.port())));
    session.cookies().Clear();
    PlatformLogin login(session);
    if (SignInOnce(login, "10001", "kelvarin-demo", [](const std::string&) {
            return std::nullopt;
        }).result != SignInResult::kSignedIn) {
        std::fprintf(stderr, "the demo account did not sign in\n");
        return 1;
    }

    AccountRecord account(home.root());
    account.Update([](AccountSettings& settings) { settings.uin = 10001; });
    std::atomic<bool> dayOver = false;
    clock.After(86400, [&] { dayOver = true; });
    QElapsedTimer wall;
    wall.start();
    qint64 longestNs = 0;
    std::int64_t waitedNs = 0;
    int friendRows = 0;
    {
        GamePanel panel(clock, account, session);
        panel.resize(900, 700);
        panel.show();
        QElapsedTimer sinceTurn;
        sinceTurn.start();
        QTimer turn;
        turn.setInterval(0);
        QObject::connect(&turn, &QTimer::timeout, [&] {
            longestNs = std::max(longestNs, sinceTurn.nsecsElapsed());
            sinceTurn.restart();
        });
        turn.start();
        TimedDisplay display(panel.display());
        GameEngine engine(display, clock, account, session, nullptr, &panel.questions());
        engine.Start();
        while (!dayOver) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        turn.stop();
        friendRows = panel.friendModel().rowCount();
        engine.Quit();
        engine.Join();
        panel.display().Apply();
        waitedNs = display.heldNs();
    }
    sandbox.Stop();
    std::printf(
        "A simulated day with %d friends took %.1f s; the longest gap between two turns "
        "of the event loop was %.1f ms; the engine spent %.1f ms in calls to its view.\n",
        friendRows, static_cast<double>(wall.elapsed()) / 1000.0,
        static_cast<double>(longestNs) / 1e6, static_cast<double>(waitedNs) / 1e6);
    return 0;
}

// The calling thread's processor time so far.
std::int64_t ThreadProcessorNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

constexpr int kTabAccounts = 10;
constexpr double kTabTimeScale = 240.0;

// Ten accounts of a fleet play side by side in the main window, each in its own tab with its
// own record, platform login, panel and engine, the window refreshing their summaries, on one clock
// that runs 240 times real time against the in-process sandbox. The gap is measured as in the day
// above, from the engines' start: during their start-up (every panel filling at once) and after it,
// while all ten play for `hours` of the game's clock.
int LongestGapWithTenEnginesAt240(double hours) {
    test::ScopedTempHome home;
    ScaledClock clock(kTabTimeScale, Clock::TimePoint{std::chrono::seconds{kNow}});
    sandbox::SandboxOptions options;
    options.port = 0;
    options.quiet = true;
    // A world as roomy for each as the sandbox program gives a fleet.
    options.players = 300 + 100 * kTabAccounts;
    for (auto& account : sandbox::FleetAccounts(kTabAccounts)) {
        options.accounts.push_back(std::move(account));
    }
    options.connectionLimits.maxWorkers += kTabAccounts;
    sandbox::Sandbox sandbox(options);
    sandbox::InstallGame(sandbox, std::make_shared<test::WorldOnEngineClock>(clock));
    sandbox.AddService(std::make_unique<sandbox::MakerSite>());
    if (!sandbox.Start()) {
        std::fprintf(stderr, "the sandbox did not start\n");
        return 1;
    }
    const Services services = Services::AllAt("127.0.0.1:" + std::to_string(sandbox.port()));

    std::vector<AccountParts> signedIn;
    for (int i = 0; i < kTabAccounts; ++i) {
        const std::uint32_t uin = static_cast<std::uint32_t>(sandbox::kFirstFleetAccount + i);
        AccountParts parts;
        parts.record = std::make_unique<AccountRecord>(home.root());
        parts.session = std::make_unique<PlatformSession>(services);
        PlatformLogin login(*parts.session);
        if (SignInOnce(login, std::to_string(uin), "kelvarin-demo", [](const std::string&) {
                return std::nullopt;
            }).result != SignInResult::kSignedIn) {
            std::fprintf(stderr, "fleet account %u did not sign in\n", uin);
            return 1;
        }
        parts.record->Update([uin](AccountSettings& settings) { settings.uin = uin; });
        signedIn.push_back(std::move(parts));
    }

    qint64 longestStartNs = 0;
    qint64 longestPlayNs = 0;
    // Of the longest gaps, the time the windows' thread was on a processor: the rest it waited
    // for one, which says a loaded machine rather than the window's own work.
    std::int64_t longestStartBusyNs = 0;
    std::int64_t longestPlayBusyNs = 0;
    std::int64_t lastBusyNs = 0;
    double startSeconds = 0;
    double playSeconds = 0;
    int playing = 0;
    std::int64_t playTurns = 0;
    std::int64_t playGapsOver50ms = 0;
    std::vector<int> friendRows;
    {
        AppConfig config;
        MainWindow window(clock, config);
        window.resize(900, 740);
        std::vector<AccountTab*> accounts;
        for (AccountParts& parts : signedIn) {
            accounts.push_back(&window.AddAccount(std::move(parts)));
        }
        window.show();
        QCoreApplication::processEvents();

        // An account plays once its first refresh has reached its panel's friend list.
        const auto countPlaying = [&] {
            return static_cast<int>(std::count_if(
                accounts.begin(), accounts.end(),
                [](AccountTab* account) { return account->panel().friendModel().rowCount() > 0; }));
        };
        bool allPlaying = false;
        QElapsedTimer sinceTurn;
        QTimer turn;
        turn.setInterval(0);
        QObject::connect(&turn, &QTimer::timeout, [&] {
            const qint64 gapNs = sinceTurn.nsecsElapsed();
            const std::int64_t busyNs = ThreadProcessorNs();
            qint64& longest = allPlaying ? longestPlayNs : longestStartNs;
            if (gapNs > longest) {
                longest = gapNs;
                (allPlaying ? longestPlayBusyNs : longestStartBusyNs) = busyNs - lastBusyNs;
            }
            lastBusyNs = busyNs;
            if (allPlaying) {
                ++playTurns;
                playGapsOver50ms += gapNs > 50'000'000 ? 1 : 0;
            }
            sinceTurn.restart();
        });
        QElapsedTimer wall;
        wall.start();
        sinceTurn.start();
        lastBusyNs = ThreadProcessorNs();
        turn.start();
        // Each on a turn of its own, as the window starts a tab once its sign-in is back.
        for (AccountTab* account : accounts) {
            QTimer::singleShot(0, account, [account] { account->Play(); });
        }
        // Every account's start-up fetches its game configuration, its park and 150 friends;
        // on a loaded machine that is seconds, but not minutes.
        constexpr qint64 kStartLimitMs = 120'000;
        while ((playing = countPlaying()) < kTabAccounts && wall.elapsed() < kStartLimitMs) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        startSeconds = static_cast<double>(wall.elapsed()) / 1000.0;
        if (playing == kTabAccounts) {
            allPlaying = true;
            const Clock::TimePoint end =
                clock.Now() + std::chrono::seconds{static_cast<std::int64_t>(hours * 3600)};
            QElapsedTimer played;
            played.start();
            while (clock.Now() < end) {
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            }
            playSeconds = static_cast<double>(played.elapsed()) / 1000.0;
        }
        turn.stop();
        for (AccountTab* account : accounts) {
            friendRows.push_back(account->panel().friendModel().rowCount());
        }
        window.StopEngines();
    }
    sandbox.Stop();
    if (playing < kTabAccounts) {
        std::fprintf(stderr,
                     "Only %d of %d accounts were playing %.1f s after their engines started; "
                     "the longest gap between two turns of the event loop until then was "
                     "%.1f ms.\n",
                     playing, kTabAccounts, startSeconds,
                     static_cast<double>(longestStartNs) / 1e6);
        return 1;
    }
    const auto [fewest, most] = std::minmax_element(friendRows.begin(), friendRows.end());
    std::printf(
        "Ten accounts in the main window's tabs at %.0fx: all ten were playing %.2f s after their "
        "engines started (%d to %d friends each); the longest gap between two turns of the "
        "event loop was %.1f ms while they started (%.1f ms of it on a processor) and %.1f ms "
        "while they played %.1f hours of the game (%.1f ms of it on a processor; %.1f s, %lld "
        "of %lld turns came after more than 50 ms).\n",
        kTabTimeScale, startSeconds, *fewest, *most, static_cast<double>(longestStartNs) / 1e6,
        static_cast<double>(longestStartBusyNs) / 1e6, static_cast<double>(longestPlayNs) / 1e6,
        hours, static_cast<double>(longestPlayBusyNs) / 1e6, playSeconds,
        static_cast<long long>(playGapsOver50ms), static_cast<long long>(playTurns));
    return 0;
}

struct PlayedCases {
    bool day = true;
    bool ten = true;
    double tenHours = 4;
};

// The options after Google Benchmark has taken its own; false on one it does not know either.
bool ReadPlayedCases(int argc, char** argv, PlayedCases& cases) {
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.rfind("--cases=", 0) == 0) {
            const std::string list = "," + argument.substr(8) + ",";
            cases.day = list.find(",day,") != std::string::npos;
            cases.ten = list.find(",ten,") != std::string::npos;
        } else if (argument.rfind("--ten-hours=", 0) == 0) {
            char* end = nullptr;
            cases.tenHours = std::strtod(argument.c_str() + 12, &end);
            if (*end != '\0' || !(cases.tenHours > 0 && cases.tenHours <= 240)) {
                std::fprintf(stderr, "kelvarin-panel-bench: bad value in %s\n", argv[i]);
                return false;
            }
        } else {
            std::fprintf(stderr, "kelvarin-panel-bench: unknown option %s\n", argv[i]);
            return false;
        }
    }
    return true;
}

}  // namespace
}  // namespace kelvarin::gui

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    kelvarin::gui::WebView::SetDefaultMode(kelvarin::gui::WebView::Mode::kTextBrowser);
    benchmark::Initialize(&argc, argv);
    kelvarin::gui::PlayedCases cases;
    if (!kelvarin::gui::ReadPlayedCases(argc, argv, cases)) {
        return 2;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    int status = 0;
    if (cases.day) {
        status = kelvarin::gui::LongestGapWhilePlayingADay();
    }
    if (cases.ten) {
        const int tenStatus = kelvarin::gui::LongestGapWithTenEnginesAt240(cases.tenHours);
        if (status == 0) {
            status = tenStatus;
        }
    }
    return status;
}
