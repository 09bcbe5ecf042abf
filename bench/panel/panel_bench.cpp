// The game panel on the windows' thread: one refill of 2,000 friends, one earnings tick over
// 20 cars and a full park, and the longest time the windows' thread stays away from its
// event loop while the engine plays a day at full speed against the in-process sandbox.
//   QT_QPA_PLATFORM=offscreen kelvarin-panel-bench [Google Benchmark options]
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "engine/game_engine.h"
#include "game/game_install.h"
#include "game/server_time.h"
#include "gui/common/web_view.h"
#include "gui/screens/game_panel.h"
#include "gui/screens/panel_display.h"
#include "gui/screens/panel_table_model.h"
#include "login/sign_in.h"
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

}  // namespace
}  // namespace kelvarin::gui

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    kelvarin::gui::WebView::SetDefaultMode(kelvarin::gui::WebView::Mode::kTextBrowser);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return kelvarin::gui::LongestGapWhilePlayingADay();
}
