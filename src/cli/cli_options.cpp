#include "cli/cli_options.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <utility>

namespace kelvarin::cli {

namespace {

// Longer runs than a few years are a typo, and would overflow the clock's arithmetic.
constexpr std::int64_t kLongestRunSeconds = 10LL * 365 * 86400;
constexpr double kFastestTimeScale = 100000.0;

std::optional<double> ParseTimeScale(const std::string& text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value) ||
        value <= 0 || value > kFastestTimeScale) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<std::chrono::seconds> ParseDuration(const std::string& text) {
    std::int64_t amount = 0;
    const char* const last = text.data() + text.size();
    const auto [end, error] = std::from_chars(text.data(), last, amount);
    if (error != std::errc{} || end == text.data() || amount < 0) {
        return std::nullopt;
    }
    const std::string unit(end, last);
    std::int64_t scale = 0;
    if (unit.empty() || unit == "s") {
        scale = 1;
    } else if (unit == "m") {
        scale = 60;
    } else if (unit == "h") {
        scale = 3600;
    } else if (unit == "d") {
        scale = 86400;
    } else {
        return std::nullopt;
    }
    if (amount > kLongestRunSeconds / scale) {
        return std::nullopt;
    }
    return std::chrono::seconds{amount * scale};
}

std::optional<PanelAction> ParsePanelAction(const std::string& text) {
    static const std::pair<const char*, PanelAction> kNames[] = {
        {"move-all", PanelAction::kMoveAll},
        {"stick-all", PanelAction::kStickAll},
        {"report-all", PanelAction::kReportAll},
        {"refresh-friends", PanelAction::kRefreshFriends},
        {"refresh-cars", PanelAction::kRefreshCars},
        {"show-slots", PanelAction::kShowSlots},
        {"my-slots", PanelAction::kMySlots},
        {"pause", PanelAction::kPause},
        {"resume", PanelAction::kResume},
    };
    for (const auto& [name, action] : kNames) {
        if (text == name) {
            return action;
        }
    }
    return std::nullopt;
}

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
        } else if (arg == "--stats") {
            options.stats = true;
        } else if (arg == "--password-stdin") {
            options.passwordFromStdin = true;
        } else if (arg == "--paused") {
            options.paused = true;
        } else if (arg == "--home" || arg == "--account" || arg == "--do" || arg == "--run-for" ||
                   arg == "--time-scale") {
            const auto text = value(arg.c_str());
            if (!text) {
                return std::nullopt;
            }
            if (arg == "--home") {
                options.home = *text;
            } else if (arg == "--account") {
                options.account = *text;
            } else if (arg == "--do") {
                const auto action = ParsePanelAction(*text);
                if (!action) {
                    error = "unknown action " + *text + " for --do";
                    return std::nullopt;
                }
                options.actions.push_back(*action);
            } else if (arg == "--run-for") {
                options.runFor = ParseDuration(*text);
                if (!options.runFor) {
                    error = "bad duration " + *text + " for --run-for (say 90s, 30m, 24h or 2d)";
                    return std::nullopt;
                }
            } else {
                const auto scale = ParseTimeScale(*text);
                if (!scale) {
                    error = "bad value " + *text + " for --time-scale (a number above 0)";
                    return std::nullopt;
                }
                options.timeScale = *scale;
            }
        } else {
            error = "unknown option " + arg;
            return std::nullopt;
        }
    }
    return options;
}

const char* UsageText() {
    return "usage: kelvarin-cli [--home DIR] [--account UIN] [--password-stdin] [--paused]\n"
           "                    [--do ACTION]... [--run-for DURATION] [--time-scale N]\n"
           "                    [--stats] [--help] [--version]\n"
           "\n"
           "Signs a QQ account in to the platform, as the login window does, then opens the\n"
           "game and plays it unattended, as the game panel does, printing the panel's log\n"
           "on standard output: one line each, \"[HH:MM:SS] text\", UTF-8. When standard\n"
           "output is the systemd journal ($JOURNAL_STREAM), which stamps each line itself,\n"
           "the lines go without the time.\n"
           "\n"
           "  --home DIR          settings folder (default: $KELVARIN_HOME, else\n"
           "                      $XDG_CONFIG_HOME/kelvarin, else ~/.config/kelvarin)\n"
           "  --account UIN       the QQ account number (default: the last account signed in)\n"
           "  --password-stdin    read the password from the first line of standard input;\n"
           "                      otherwise the remembered password is used, else it is asked\n"
           "                      for on the terminal without echo\n"
           "  --paused            sign in to the game but do not start playing (as unticking\n"
           "                      \"登录后立即开始\"); --do resume starts it\n"
           "  --do ACTION         after the start-up, do what a link or button of the panel\n"
           "                      does; may be given several times, done in order:\n"
           "                        move-all         一键换停: move every car\n"
           "                        stick-all        一键贴条: ticket the cars in your park\n"
           "                        report-all       一键举报: report every reportable car\n"
           "                        refresh-friends  refresh the list of reportable friends\n"
           "                        refresh-cars     refresh your figures and cars\n"
           "                        show-slots       show the park last looked at\n"
           "                        my-slots         show your own park\n"
           "                        pause            开始/暂停: stop playing\n"
           "                        resume           开始/暂停: play again\n"
           "  --run-for DURATION  stop after this long on the game's clock: 90s, 30m, 24h,\n"
           "                      2d (default: until SIGINT or SIGTERM)\n"
           "  --time-scale N      run the game's clock N times as fast as real time, for\n"
           "                      trying the program against kelvarin-sandbox, which must\n"
           "                      be started with the same --time-scale\n"
           "  --stats             print the account's earnings per day and per hour of the\n"
           "                      last day (gold, experience, moves, tickets, reports), as\n"
           "                      kept in the settings folder, and end without signing in\n"
           "  --help              print this text and end\n"
           "  --version           print the program's version and end\n"
           "\n"
           "A captcha, when the platform asks for one, is saved into the settings folder and\n"
           "its answer read from the terminal; without a terminal the sign-in stops. The\n"
           "sign-in's messages go to standard error. Outside hosts come from services.json\n"
           "in the settings folder; http_proxy and no_proxy are honoured.\n"
           "\n"
           "SIGINT or SIGTERM stops the engine cleanly, after the action in hand; a second\n"
           "one ends the program at once.\n"
           "\n"
           "One account is played by one program at a time: while one plays it (holding\n"
           "UIN.lock in the settings folder), another is refused; other accounts may run\n"
           "side by side.\n"
           "\n"
           "Exit status: 0 after --run-for or a stop signal; 2 usage or settings error; 3 the\n"
           "platform refused the login; 4 the platform could not be reached; 5 another\n"
           "program already plays the account; 6 a person is needed: the platform ended the\n"
           "login while playing and signing in again wants a captcha or a password, with no\n"
           "terminal to ask on.\n";
}

}  // namespace kelvarin::cli
