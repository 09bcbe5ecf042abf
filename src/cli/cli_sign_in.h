#pragma once

#include <filesystem>
#include <string>

#include "cli/cli_options.h"

namespace kelvarin::cli {

// Signs the chosen account in as the login window does: remembers it as the default account,
// loads its settings, takes the password from standard input, the remembered hash or the
// terminal, answers a captcha on the terminal, and remembers the hash when the account keeps
// it. Messages go to standard error. Returns the exit status.
ExitStatus SignIn(const Options& options, const std::filesystem::path& settingsFolder);

}  // namespace kelvarin::cli
