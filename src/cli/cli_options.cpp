#include "cli/cli_options.h"

namespace kelvarin::cli {

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error) {
    Options options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const auto value = [&](const char* name) -> std::optional<std::string> {
            if (i + 1 >= args.size()) {
                error = std::string(name) + " needs a value";
                return std::nullopt;
            }
            return args[++i];
        };
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--password-stdin") {
            options.passwordFromStdin = true;
        } else if (arg == "--home") {
            const auto home = value("--home");
            if (!home) {
                return std::nullopt;
            }
            options.home = *home;
        } else if (arg == "--account") {
            const auto account = value("--account");
            if (!account) {
                return std::nullopt;
            }
            options.account = *account;
        } else {
            error = "unknown option " + arg;
            return std::nullopt;
        }
    }
    return options;
}

const char* UsageText() {
    return "usage: kelvarin-cli [--home DIR] [--account UIN] [--password-stdin] [--help] "
           "[--version]\n"
           "\n"
           "Signs a QQ account in to the platform, as the login window does.\n"
           "\n"
           "  --home DIR        settings folder (default: $KELVARIN_HOME, else\n"
           "                    $XDG_CONFIG_HOME/kelvarin, else ~/.config/kelvarin)\n"
           "  --account UIN     the QQ account number (default: the last account signed in)\n"
           "  --password-stdin  read the password from the first line of standard input;\n"
           "                    otherwise the remembered password is used, else it is asked\n"
           "                    for on the terminal without echo\n"
           "\n"
           "A captcha, when the platform asks for one, is saved into the settings folder and\n"
           "its answer read from the terminal. Outside hosts come from services.json in the\n"
           "settings folder; http_proxy and no_proxy are honoured.\n"
           "\n"
           "Exit status: 0 signed in; 2 usage or settings error; 3 the platform refused the\n"
           "login; 4 the platform could not be reached.\n";
}

}  // namespace kelvarin::cli
