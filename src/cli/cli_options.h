#pragma once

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
};

struct Options {
    std::string home;     // settings folder; empty: the default one
    std::string account;  // empty: the remembered default account
    bool passwordFromStdin = false;
    bool help = false;
    bool version = false;
};

// Parses argv; on a usage error returns nothing and sets error.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error);

const char* UsageText();

}  // namespace kelvarin::cli
