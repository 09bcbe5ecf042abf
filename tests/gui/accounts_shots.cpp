#include "accounts_shots.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTabWidget>
#include <QTableView>
#include <cstdio>
#include <functional>
#include <memory>

#include "base/clock.h"
#include "game/game_install.h"
#include "gui/screens/accounts_overview.h"
#include "gui/screens/accounts_table_model.h"
#include "gui/shell/account_tab.h"
#include "gui/shell/main_window.h"
#include "login/password_digest.h"
#include "maker/maker_site.h"
#include "panel_shots.h"
#include "sandbox.h"
#include "scoped_temp_home.h"
#include "settings/account_record.h"
#include "settings/app_config.h"
#include "transport/services.h"

namespace kelvarin::gui::test {

namespace {

// The game's clock runs this much faster than real time, in the window and in the sandbox:
// an hour of play takes six seconds.
constexpr double kTimeScale = 600;
constexpr std::uint32_t kPlaying = 10001;
constexpr std::uint32_t kPaused = 20001;   // a fleet account of the sandbox
constexpr std::uint32_t kCaptcha = 10002;  // the platform wants a captcha at every login

// The account as an earlier run left it: its password remembered.
void RememberAccount(const std::filesystem::path& folder, std::uint32_t uin) {
    AccountRecord record;
    record.Update([uin](AccountSettings& account) {
        account.uin = uin;
        account.hashs = HashPassword("kelvarin-demo");
        account.saveHash = true;
    });
    SaveAccount(record, folder);
}

AccountParts Parts(const std::filesystem::path& folder, const std::string& host,
                   std::uint32_t uin) {
    AccountParts parts;
    parts.record = std::make_unique<AccountRecord>(folder);
    parts.record->Update([uin](AccountSettings& account) { account.uin = uin; });
    LoadAccount(*parts.record, folder);
    parts.session = std::make_unique<PlatformSession>(Services::AllAt(host));
    return parts;
}

std::optional<AccountSummary> SummaryOf(MainWindow& window, std::uint32_t uin) {
    for (const AccountSummary& account : window.Summaries()) {
        if (account.uin == uin) {
            return account;
        }
    }
    return std::nullopt;
}

bool InState(MainWindow& window, std::uint32_t uin, EngineState state) {
    const std::optional<AccountSummary> account = SummaryOf(window, uin);
    return account && account->state == state;
}

}  // namespace

bool ShootAccounts(const std::filesystem::path& out) {
    kelvarin::test::ScopedTempHome home;
    sandbox::SandboxOptions options;
    options.port = 0;
    options.quiet = true;
    options.timeScale = kTimeScale;
    for (auto& fleet : sandbox::FleetAccounts(1)) {
        options.accounts.push_back(fleet);
    }
    options.players = 400;
    sandbox::Sandbox sandbox(options);
    sandbox::InstallGame(sandbox);
    sandbox.AddService(std::make_unique<sandbox::MakerSite>());
    if (!sandbox.Start()) {
        std::fprintf(stderr, "the sandbox cannot start\n");
        return false;
    }
    const std::string host = "127.0.0.1:" + std::to_string(sandbox.port());
    const std::unique_ptr<Clock> clock = MakeClock(kTimeScale);
    AppConfig config;
    bool ok = true;
    {
        // Three accounts come back at the start as they do after a restart: two sign in on
        // their remembered hash and play, the third needs a captcha and waits for a person
        // (nobody answers here: the window has no login dialog to offer).
        MainWindow window(*clock, config);
        window.resize(1000, 720);
        window.show();
        for (const std::uint32_t uin : {kPlaying, kPaused, kCaptcha}) {
            RememberAccount(home.root(), uin);
            window.BringBack(Parts(home.root(), host, uin));
        }
        ok = WaitFor(
                 [&] {
                     return InState(window, kPlaying, EngineState::kPlaying) &&
                            InState(window, kPaused, EngineState::kPlaying) &&
                            InState(window, kCaptcha, EngineState::kWaitingForPerson);
                 },
                 60000) &&
             ok;
        // A morning of play for both, then the second one is paused from the overview.
        const Clock::TimePoint played = clock->Now() + std::chrono::hours{3};
        ok = WaitFor([&] { return clock->Now() >= played; }, 60000) && ok;
        window.PauseAccounts({kPaused});
        const Clock::TimePoint more = clock->Now() + std::chrono::minutes{30};
        ok = WaitFor([&] { return clock->Now() >= more; }, 30000) && ok;
        window.RefreshSummaries();

        window.ShowAccount(kPlaying);
        window.findChild<QTableView*>(QStringLiteral("friendList"))->selectRow(0);
        ok = SavePng(window, out / "main-window-accounts.png") && ok;

        auto* pages = window.findChild<QTabWidget*>(QStringLiteral("tabSheet"));
        pages->setCurrentIndex(pages->indexOf(&window.overview()));
        // The paused and the waiting account ticked, as a user about to start them would.
        AccountsTableModel& rows = window.overview().model();
        for (int row = 0; row < rows.rowCount(); ++row) {
            rows.SetChecked(row, rows.At(row).uin != kPlaying);
        }
        window.overview().findChild<QTableView*>(QStringLiteral("accountList"))->selectRow(1);
        ok = SavePng(window, out / "accounts-overview.png") && ok;
        window.StopEngines();
    }
    sandbox.Stop();
    return ok;
}

}  // namespace kelvarin::gui::test
