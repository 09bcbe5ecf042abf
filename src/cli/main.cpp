// kelvarin-cli: signs in and plays without a window.

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "base/app_paths.h"
#include "base/atomic_file.h"
#include "cli/cli_options.h"
#include "cli/cli_panel.h"
#include "cli/cli_sign_in.h"
#include "update/startup_check.h"

int main(int argc, char** argv) {
    using namespace kelvarin;
    using namespace kelvarin::cli;

    std::string error;
    const auto options = ParseOptions(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options) {
        std::cerr << "kelvarin-cli: " << error << "\n\n" << UsageText();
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

    // Says so on standard error when the maker offers a newer version; installs nothing.
    AnnounceUpdate(std::cerr);

    const ExitStatus status = SignIn(*options, folder);
    if (status != kExitOk) {
        return status;
    }
    return RunPanel(*options);
}
