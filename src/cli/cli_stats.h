#pragma once

#include <filesystem>
#include <ostream>

#include "cli/cli_options.h"

namespace kelvarin::cli {

// --stats: prints the chosen account's earnings history as tables. Reads only: the account
// may be playing in another program meanwhile.
ExitStatus PrintStats(const Options& options, const std::filesystem::path& settingsFolder,
                      std::ostream& out);

}  // namespace kelvarin::cli
