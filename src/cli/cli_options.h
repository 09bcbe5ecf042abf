#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace kelvarin::cli {

// Exit statuses of kelvarin-cli.
enum ExitStatus : int {
    kExitOk = 0,
    kExitUsage = 2,        // bad arguments or settings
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

struct Options {
    std::string home;     // settings folder; empty: the default one
    std::string account;  // empty: the remembered default account
    bool passwordFromStdin = false;
    bool paused = false;  // start the engine paused
    std::vector<PanelAction> actions;
    std::optional<std::chrono::seconds> runFor;  // on the engine's clock; none: until a signal
    double timeScale = 1.0;
    bool help = false;
    bool version = false;
    bool stats = false;  // print the account's earnings history and end
};

// Parses argv; on a usage error returns nothing and sets error.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error);

// "90s", "30m", "24h", "2d" or plain seconds; nothing when the text is none of these.
std::optional<std::chrono::seconds> ParseDuration(const std::string& text);
std::optional<PanelAction> ParsePanelAction(const std::string& text);

const char* UsageText();

}  // namespace kelvarin::cli
