#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/app_paths.h"
#include "cli/log_format.h"

namespace kelvarin::cli {

// Exit statuses of kelvarin-cli.
enum ExitStatus : int {
    kExitOk = 0,
    kExitUsage = 2,        // bad arguments or settings, or the metrics address cannot be used
    kExitRefused = 3,      // the platform refused the login
    kExitUnreachable = 4,  // the platform could not be reached
    kExitBusy = 5,         // another program already plays the account
    // The platform ended the login and signing in again needs a person (a captcha, or a
    // password not remembered or refused), and there is no terminal to ask on.
    kExitPersonNeeded = 6,
};

// What the game panel's links and button do, posted to the engine after its start-up.
enum class PanelAction {
    kMoveAll,
    kStickAll,
    kReportAll,
    kRefreshFriends,
    kRefreshCars,
    kShowSlots,
    kMySlots,
    kPause,
    kResume,
};

// Where --metrics serves: a numeric IPv4 or IPv6 address and a port (0: any free one).
struct ListenAddress {
    std::string host = "127.0.0.1";
    std::uint16_t port = 0;

    bool operator==(const ListenAddress&) const = default;
};

struct Options {
    std::string home;     // settings folder; empty: the default one
    std::string account;  // empty: the remembered default account
    bool passwordFromStdin = false;
    std::string passwordFile;  // empty: none
    std::optional<ListenAddress> metrics;
    std::string metricsPortFile;  // empty: none; where the port bound is written
    bool noTimestamps = false;    // log lines without the program's own time
    LogFormat logFormat = LogFormat::kText;
    bool stayUp = false;  // a person needed keeps the program up instead of ending it
    bool paused = false;  // start the engine paused
    std::vector<PanelAction> actions;
    std::optional<std::chrono::seconds> runFor;  // on the engine's clock; none: until a signal
    double timeScale = 1.0;
    bool help = false;
    bool version = false;
    // The answer page: where it is served, its URL as a person's phone reaches it, and the
    // file of its token (empty: answer-page.token in the settings folder, made when missing).
    std::optional<ListenAddress> answerPage;
    std::string answerPageUrl;
    std::string answerTokenFile;
    // Notice channels given on the command line, beside those of the settings.
    std::vector<std::string> notifyWebhooks;
    std::string webhookTemplateFile;  // the body template of those webhooks
    std::string webhookTokenFile;
    std::vector<std::string> notifyEmails;  // recipients
    std::string smtpServer;
    std::string smtpFrom;
    std::string smtpUser;
    std::string smtpPasswordFile;
    std::string smtpCaFile;
    std::vector<std::string> notifyCommands;  // absolute paths of programs
    std::optional<std::uint32_t> noticesPerHour;
    bool dailySummary = false;
    bool stats = false;        // print the account's earnings history and end
    bool allAccounts = false;  // --stats --all: one line per account of the settings folder
    bool statsJson = false;    // --stats --all --format json
};

// The environment's reader (base/app_paths.h), as the options read it.
using kelvarin::Environment;
using kelvarin::ProcessEnvironment;

// Parses argv, then takes from env the settings that have a variable and were not given as
// options (KELVARIN_ACCOUNT, KELVARIN_PASSWORD_FILE, KELVARIN_METRICS, KELVARIN_NO_TIMESTAMPS,
// KELVARIN_STAY_UP, KELVARIN_LOG_FORMAT, KELVARIN_ANSWER_PAGE, KELVARIN_ANSWER_PAGE_URL,
// KELVARIN_ANSWER_TOKEN_FILE, KELVARIN_NOTIFY_WEBHOOK). On a usage error or a bad value returns
// nothing and sets error.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error,
                                    const Environment& env = {});

// "9347", "127.0.0.1:9347", "0.0.0.0:9347", "[::1]:9347"; nothing for anything else (host
// names included: the address is bound as given, never looked up).
std::optional<ListenAddress> ParseListenAddress(const std::string& text);

// How the engine's lines go to standard output: JSON or text, with the journal's level
// prefixes when standard output is the journal, the program's own time unless that or
// --no-timestamps leaves it off.
LogStyle OutputLogStyle(const Options& options);

// "90s", "30m", "24h", "2d" or plain seconds; nothing when the text is none of these.
std::optional<std::chrono::seconds> ParseDuration(const std::string& text);
std::optional<PanelAction> ParsePanelAction(const std::string& text);

const char* UsageText();

}  // namespace kelvarin::cli
