// kelvarin-cli: signs in and plays without a window.

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/app_paths.h"
#include "base/atomic_file.h"
#include "base/clock.h"
#include "base/version.h"
#include "cli/cli_options.h"
#include "cli/cli_panel.h"
#include "cli/cli_sign_in.h"
#include "cli/cli_stats.h"
#include "cli/frugal_heap.h"
#include "cli/journal_stream.h"
#include "cli/log_format.h"
#include "cli/metrics_port_file.h"
#include "cli/metrics_server.h"
#include "cli/stats_table.h"
#include "cli/stderr_log.h"
#include "cli/stop_signals.h"
#include "cli/terminal.h"
#include "engine/engine_counters.h"
#include "settings/account_record.h"
#include "transport/platform_session.h"
#include "update/install_journal.h"
#include "update/startup_check.h"

int main(int argc, char** argv) {
    using namespace kelvarin;
    using namespace kelvarin::cli;
    MakeHeapFrugal();

    // Made before the log on standard error, which reads it, so that it outlives the log.
    std::unique_ptr<Clock> clock;
    // Even a bad option reaches the journal as an error.
    LogStyle errorStyle;
    errorStyle.journal = IsJournalStream(STDERR_FILENO);
    StderrLog errorLog(std::cerr, errorStyle);

    std::string error;
    const auto options =
        ParseOptions(std::vector<std::string>(argv + 1, argv + argc), error, ProcessEnvironment());
    if (!options) {
        std::cerr << "kelvarin-cli: " << error << "; see kelvarin-cli --help\n";
        return kExitUsage;
    }
    if (options->help) {
        std::cout << UsageText();
        return kExitOk;
    }
    if (options->version) {
        std::cout << "kelvarin-cli " << KELVARIN_VERSION_TEXT << "\n";
        return kExitOk;
    }
    if (!options->home.empty()) {
        ::setenv("KELVARIN_HOME", options->home.c_str(), 1);
    }
    const auto folder = SettingsFolder();
    if (folder.empty()) {
        std::cerr << "kelvarin-cli: the settings folder cannot be created\n";
        return kExitUsage;
    }
    RemoveStaleTemporaryFiles(folder);
    errorStyle.format = options->logFormat;
    errorLog.SetStyle(errorStyle);
    errorLog.SetAccount(options->account);
    if (options->stats) {
        if (options->allAccounts) {
            std::cout << (options->statsJson ? AllAccountsJson(folder, std::time(nullptr))
                                             : AllAccountsTable(folder, std::time(nullptr)));
            return kExitOk;
        }
        return PrintStats(*options, folder, std::cout);
    }

    clock = MakeClock(options->timeScale);
    errorLog.SetClock(clock.get());
    // Bound before anything else starts, so that an address that cannot be served ends the
    // program with nothing begun; its threads start after the signal watcher's.
    std::unique_ptr<EngineCounters> counters;
    std::unique_ptr<MetricsServer> metrics;
    if (options->metrics) {
        const auto uin = ChooseAccount(*options, folder);
        if (!uin) {
            return kExitUsage;
        }
        errorLog.SetAccount(std::to_string(*uin));
        counters = std::make_unique<EngineCounters>(*clock);
        std::string metricsError;
        metrics = MetricsServer::Bind(*options->metrics, *uin, *counters, metricsError);
        if (!metrics ||
            (!options->metricsPortFile.empty() &&
             !WriteMetricsPortFile(options->metricsPortFile, metrics->Port(), metricsError))) {
            std::cerr << "kelvarin-cli: " << metricsError << "\n";
            return kExitUsage;
        }
    }

    // A stop during the start (the version check, the sign-in, a question on the terminal)
    // ends the program as a stop of the engine does, with status 0: nothing is playing yet
    // and every settings file is written whole or not at all. Made before any other thread,
    // which must leave the signals to its watcher.
    StopSignals signals([&signals] {
        RestoreTerminal();
        signals.SayStopped();
        std::_Exit(kExitOk);
    });
    if (metrics) {
        metrics->Start();
        std::cerr << LevelMark(LogLevel::kInfo) << "kelvarin-cli: metrics on " << metrics->Url()
                  << "/metrics, health on " << metrics->Url() << "/healthz" << std::endl;
    }

    // An update whose placing was cut short left old and new program files side by side.
    const InstallRecovery recovery = RecoverInterruptedInstalls(ProgramFolder());
    if (recovery.rolledBack > 0) {
        std::cerr << LevelMark(LogLevel::kWarning)
                  << "kelvarin-cli: an interrupted update was rolled back: the program files are "
                     "those from before it\n";
    }
    for (const std::string& problem : recovery.problems) {
        std::cerr << "kelvarin-cli: " << problem << '\n';
    }
    PlatformSession session(ServicesOfSettingsFolder());
    AccountRecord account;
    // Says so on standard error when the maker offers a newer version; installs nothing.
    std::ostringstream updateNotice;
    if (AnnounceUpdate(session, updateNotice)) {
        std::cerr << LevelMark(LogLevel::kNotice) << updateNotice.str() << std::flush;
    }

    std::optional<AccountLock> accountLock;  // held until the engine has ended
    std::string personNeededFor;
    const ExitStatus status =
        SignIn(*options, folder, account, session, accountLock, &personNeededFor);
    if (const std::uint32_t uin = account.Snapshot().uin; uin != 0) {
        errorLog.SetAccount(std::to_string(uin));
    }
    if (status != kExitOk) {
        if (options->stayUp && !personNeededFor.empty()) {
            if (counters) {
                counters->PersonNeeded(personNeededFor);
            }
            std::cerr << "kelvarin-cli: a person is needed for " << personNeededFor
                      << "; staying up until stopped (--stay-up)" << std::endl;
            return StayUp(signals);
        }
        return status;
    }
    const ExitStatus played = RunPanel(*options, signals, *clock, account, session, counters.get());
    if (played == kExitPersonNeeded && options->stayUp) {
        std::cerr << "kelvarin-cli: staying up until stopped (--stay-up)" << std::endl;
        return StayUp(signals);
    }
    return played;
}
