// kelvarin-cli: signs in and plays without a window.

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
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
#include "cli/answer_page.h"
#include "cli/cli_notices.h"
#include "cli/cli_options.h"
#include "cli/cli_panel.h"
#include "cli/cli_sign_in.h"
#include "cli/cli_stats.h"
#include "cli/frugal_heap.h"
#include "cli/journal_stream.h"
#include "cli/log_format.h"
#include "cli/metrics_port_file.h"
#include "cli/metrics_server.h"
#include "cli/page_server.h"
#include "cli/stats_table.h"
#include "cli/stderr_log.h"
#include "cli/stop_signals.h"
#include "cli/terminal.h"
#include "engine/engine_counters.h"
#include "notify/notice_channels.h"
#include "notify/notifier.h"
#include "notify/question_desk.h"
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
    // The one place that reads where the settings live: everything below is handed the folder.
    const std::filesystem::path folder = ChooseSettingsFolder(
        options->home.empty() ? std::nullopt : std::optional<std::string>(options->home),
        ProcessEnvironment());
    if (!MakeSettingsFolder(folder)) {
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
    // Notices and the answer page are checked, and the page's address bound, before anything
    // starts, as the metrics' address is.
    std::string noticeError;
    const auto notices = NoticeSettingsFor(*options, folder, noticeError);
    if (!notices) {
        std::cerr << "kelvarin-cli: " << noticeError << "\n";
        return kExitUsage;
    }
    std::unique_ptr<PageServer> pageServer;
    std::string pageToken;
    if (options->answerPage) {
        std::string pageError;
        auto token = AnswerPageToken(*options, folder, pageError);
        if (token) {
            pageToken = std::move(*token);
            pageServer = PageServer::Bind(*options->answerPage, pageError);
        }
        if (!pageServer) {
            std::cerr << "kelvarin-cli: " << pageError << "\n";
            return kExitUsage;
        }
    }
    const bool watched = notices->HasChannels() || pageServer;

    // Bound before anything else starts, so that an address that cannot be served ends the
    // program with nothing begun; its threads start after the signal watcher's.
    std::unique_ptr<EngineCounters> counters;
    std::unique_ptr<MetricsServer> metrics;
    std::uint32_t account = 0;
    if (options->metrics || watched) {
        const auto uin = ChooseAccount(*options, folder);
        if (!uin) {
            return kExitUsage;
        }
        account = *uin;
        errorLog.SetAccount(std::to_string(account));
        counters = std::make_unique<EngineCounters>(*clock);
    }
    if (options->metrics) {
        std::string metricsError;
        metrics = MetricsServer::Bind(*options->metrics, account, *counters, metricsError);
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
    std::unique_ptr<notify::Notifier> notifier;
    if (notices->HasChannels()) {
        notify::Notifier::Limits limits;
        limits.perHour = notices->perHour;
        notifier = std::make_unique<notify::Notifier>(
            notify::MakeChannels(*notices), limits,
            [](const std::string& line) { std::cerr << "kelvarin-cli: " << line << std::endl; });
        counters->SetNoticeCounts([source = notifier.get()] {
            std::vector<NoticeCount> counts;
            for (const notify::ChannelCount& count : source->Counts()) {
                counts.push_back({count.channel, count.sent, count.failed});
            }
            return counts;
        });
    }
    notify::QuestionDesk desk;
    std::optional<AnswerPage> answerPage;
    std::optional<CaptchaPage> captchaPage;
    if (pageServer) {
        answerPage.emplace(desk, pageToken);
        pageServer->Start(
            [&answerPage](const PageRequest& request) { return answerPage->Handle(request); });
        captchaPage = CaptchaPage{
            &desk, [&counters](const std::string& what) { counters->PersonNeeded(what); }};
        std::cerr << "kelvarin-cli: answer page on " << pageServer->Url() << "/ (its token is in "
                  << (options->answerTokenFile.empty() ? (folder / "answer-page.token").string()
                                                       : options->answerTokenFile)
                  << ")" << std::endl;
    }
    std::unique_ptr<NoticeWatch> watch;
    if (watched) {
        NoticeWatch::Setup setup;
        setup.account = account;
        setup.counters = counters.get();
        setup.notifier = notifier.get();
        setup.desk = pageServer ? &desk : nullptr;
        setup.linkBase = !notices->answerPageUrl.empty()
                             ? notices->answerPageUrl
                             : (pageServer ? pageServer->Url() : std::string());
        setup.dailySummary = notices->dailySummary;
        watch = std::make_unique<NoticeWatch>(setup);
    }
    // The program's end: a last look, the page closed, an "engine stopped" notice when it
    // ends for any other reason than being asked to, a few seconds for the notices still on
    // their way, and the servers stopped before what they read goes.
    const auto finish = [&](ExitStatus status, const std::string& why) {
        if (watch) {
            watch->Finish();
        }
        desk.Close();
        if (pageServer) {
            pageServer->Stop();
        }
        if (notifier) {
            if (status != kExitOk && !why.empty()) {
                notify::Notice notice;
                notice.event = notify::NoticeEvent::kEngineStopped;
                notice.account = account;
                notice.reason = why;
                notice.time = static_cast<std::int64_t>(std::time(nullptr));
                notifier->Post(notice);
            }
            notifier->Flush(std::chrono::seconds{10});
        }
        if (metrics) {
            metrics->Stop();
        }
        return status;
    };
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
    PlatformSession session(ServicesOfSettingsFolder(folder));
    AccountRecord record(folder);
    // Says so on standard error when the maker offers a newer version; installs nothing.
    std::ostringstream updateNotice;
    if (AnnounceUpdate(session, updateNotice)) {
        std::cerr << LevelMark(LogLevel::kNotice) << updateNotice.str() << std::flush;
    }

    std::optional<AccountLock> accountLock;  // held until the engine has ended
    std::string personNeededFor;
    const CaptchaPage* page = captchaPage ? &*captchaPage : nullptr;
    const ExitStatus status =
        SignIn(*options, folder, record, session, accountLock, &personNeededFor, page);
    if (const std::uint32_t uin = record.Snapshot().uin; uin != 0) {
        errorLog.SetAccount(std::to_string(uin));
    }
    if (status != kExitOk) {
        if (options->stayUp && !personNeededFor.empty()) {
            if (counters) {
                counters->PersonNeeded(personNeededFor);
            }
            std::cerr << "kelvarin-cli: a person is needed for " << personNeededFor
                      << "; staying up until stopped (--stay-up)" << std::endl;
            return finish(StayUp(signals), {});
        }
        return finish(status,
                      personNeededFor.empty()
                          ? "the sign-in failed (exit status " + std::to_string(status) + ")"
                          : "a person is needed for " + personNeededFor);
    }
    const ExitStatus played =
        RunPanel(*options, signals, *clock, record, session, counters.get(), page);
    if (played == kExitPersonNeeded && options->stayUp) {
        std::cerr << "kelvarin-cli: staying up until stopped (--stay-up)" << std::endl;
        return finish(StayUp(signals), {});
    }
    return finish(played, "a person is needed to sign in again, and nobody can be asked");
}
