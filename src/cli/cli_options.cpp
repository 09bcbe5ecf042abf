/*
 * Turns the command line and a set of KELVARIN_ variables into one Options value, or into one
 * error text for the first problem met. ParseOptions walks the arguments left to right, checks the
 * combinations that only options can break, lets ApplyEnvironment fill what is still unset, and
 * then makes the one check that depends on the result of both. The small parsers below accept a
 * text whole or return nothing, and the caller that knows the option or variable words the error.
 * TextOption and ListOption hand out pointers into the Options being built, so the loop can store
 * a value without a branch for each name. OutputLogStyle and UsageText serve the program after or
 * beside the parse.
 */
#include "cli/cli_options.h"

#include <arpa/inet.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "cli/journal_stream.h"

namespace kelvarin::cli {

namespace {

// Longer runs than a few years are a typo, and would overflow the clock's arithmetic.
constexpr std::int64_t kLongestRunSeconds = 10LL * 365 * 86400;
// The limit itself is accepted: 100000 passes ParseTimeScale and 100001 does not.
constexpr double kFastestTimeScale = 100000.0;

// Reads a plain decimal number above 0 and up to kFastestTimeScale. std::from_chars ignores the
// locale, so the decimal mark is a point everywhere, and it takes neither leading blanks nor a
// plus sign. Fractions and exponents work: "0.5" gives 0.5 and "1e3" gives 1000.
std::optional<double> ParseTimeScale(const std::string& text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses trailing text such as "2x", which from_chars would otherwise read as
    // 2. The isfinite check is needed because from_chars also reads "inf" and "nan", and a NaN
    // would slip through both range comparisons, since each of them is false for it.
    if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value) ||
        value <= 0 || value > kFastestTimeScale) {
        return std::nullopt;
    }
    return value;
}

// Reads a whole decimal port, 0 included. The target is unsigned, so from_chars refuses "-1" at
// its first character instead of wrapping it.
std::optional<std::uint16_t> ParsePort(const std::string& text) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The range is checked on the wide value, before the cast narrows it: 65535 passes, while
    // 65536 would become port 0 if it reached the cast.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value > 65535) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

// Tells whether the text is a numeric address of the given family. inet_pton never looks a name
// up, and returns 1 only for a well-formed address; 0 (malformed) and -1 (unknown family) both
// count as no.
bool IsAddress(int family, const std::string& text) {
    // inet_pton writes the binary address here and it is then dropped. 16 bytes is the size of an
    // IPv6 address, the larger of the two families ParseListenAddress asks for.
    unsigned char scratch[16];
    return ::inet_pton(family, text.c_str(), scratch) == 1;
}

// A switch set from the environment: "1" turns it on, "0" or an empty value leaves it off.
std::optional<bool> ParseSwitch(const std::string& text) {
    // The comparison is exact, so "TRUE" or "on" is not a switch value and ends in the empty
    // result below.
    if (text == "1" || text == "true" || text == "yes") {
        return true;
    }
    if (text.empty() || text == "0" || text == "false" || text == "no") {
        return false;
    }
    // Empty here means "not understood", which differs from false: ApplyEnvironment turns it into
    // an error that names the variable.
    return std::nullopt;
}

// Fills the fields the command line left unset, which is why it has to run after the argument
// loop: run earlier, it could not tell what was given. It stops at the first bad value with error
// set and options half filled; ParseOptions then drops the whole value.
bool ApplyEnvironment(const Environment& env, Options& options, bool logFormatGiven,
                      std::string& error) {
    // The env parameter of ParseOptions defaults to an empty reader; then the command line stands
    // alone. The calls to env below rely on this check.
    if (!env) {
        return true;
    }
    // An empty account means "not given", so --account with an empty text also falls back to the
    // variable.
    if (options.account.empty()) {
        options.account = env("KELVARIN_ACCOUNT").value_or("");
    }
    // With --password-stdin the variable is passed over, so a KELVARIN_PASSWORD_FILE left set in
    // the environment neither competes with standard input nor counts as a conflict.
    if (options.passwordFile.empty() && !options.passwordFromStdin) {
        options.passwordFile = env("KELVARIN_PASSWORD_FILE").value_or("");
    }
    // The optional itself records whether --metrics was given. When it was, the variable is not
    // even read, so a bad value in it goes unreported. A variable set to nothing counts as unset
    // and leaves metrics off.
    if (!options.metrics) {
        if (const auto text = env("KELVARIN_METRICS"); text && !text->empty()) {
            options.metrics = ParseListenAddress(*text);
            if (!options.metrics) {
                error = "bad value " + *text +
                        " for KELVARIN_METRICS (say PORT, ADDRESS:PORT or [ADDRESS]:PORT)";
                return false;
            }
        }
    }
    // The flag is needed because kText is both the default and a valid choice: with --log-format
    // text and KELVARIN_LOG_FORMAT=json, logFormat alone looks untouched, and json would win over
    // the option.
    if (const auto text = env("KELVARIN_LOG_FORMAT"); text && !text->empty() && !logFormatGiven) {
        const auto format = ParseLogFormat(*text);
        if (!format) {
            error = "bad value " + *text + " for KELVARIN_LOG_FORMAT (say text or json)";
            return false;
        }
        options.logFormat = *format;
    }
    if (!options.answerPage) {
        if (const auto text = env("KELVARIN_ANSWER_PAGE"); text && !text->empty()) {
            options.answerPage = ParseListenAddress(*text);
            if (!options.answerPage) {
                error = "bad value " + *text +
                        " for KELVARIN_ANSWER_PAGE (say PORT, ADDRESS:PORT or [ADDRESS]:PORT)";
                return false;
            }
        }
    }
    // ParseOptions refuses an empty value for --answer-page-url and --answer-token-file, so an
    // empty field here can only mean that the option was absent.
    if (options.answerPageUrl.empty()) {
        options.answerPageUrl = env("KELVARIN_ANSWER_PAGE_URL").value_or("");
    }
    if (options.answerTokenFile.empty()) {
        options.answerTokenFile = env("KELVARIN_ANSWER_TOKEN_FILE").value_or("");
    }
    // The variable stands in for the options and does not add to them: one --notify-webhook is
    // enough to leave it out. Its whole text is taken as a single URL, with no splitting into a
    // list.
    if (options.notifyWebhooks.empty()) {
        if (const auto url = env("KELVARIN_NOTIFY_WEBHOOK"); url && !url->empty()) {
            options.notifyWebhooks.push_back(*url);
        }
    }
    // A switch that has a variable needs only a row here. The pointers lead into the caller's
    // options, so the table must be built on each call and cannot be static.
    const std::pair<const char*, bool*> switches[] = {
        {"KELVARIN_NO_TIMESTAMPS", &options.noTimestamps},
        {"KELVARIN_STAY_UP", &options.stayUp},
    };
    for (const auto& [name, flag] : switches) {
        const auto text = env(name);
        // A switch already turned on by its option stays on, whatever the variable says: with
        // --stay-up, KELVARIN_STAY_UP=0 has no effect. No option turns a switch off, so a false
        // flag means the option was not given.
        if (!text || *flag) {
            continue;
        }
        const auto on = ParseSwitch(*text);
        if (!on) {
            error = "bad value " + *text + " for " + name + " (say 1 or 0)";
            return false;
        }
        *flag = *on;
    }
    return true;
}

// The options that take one text each.
std::string* TextOption(const std::string& arg, Options& options) {
    // Built anew on each call because the pointers belong to this particular options object; a
    // static table would keep pointing into the first one it saw. The pointer returned is valid
    // only as long as that object lives.
    const std::pair<const char*, std::string*> kTexts[] = {
        {"--answer-page-url", &options.answerPageUrl},
        {"--answer-token-file", &options.answerTokenFile},
        {"--webhook-template", &options.webhookTemplateFile},
        {"--webhook-token-file", &options.webhookTokenFile},
        {"--smtp-server", &options.smtpServer},
        {"--smtp-from", &options.smtpFrom},
        {"--smtp-user", &options.smtpUser},
        {"--smtp-password-file", &options.smtpPasswordFile},
        {"--smtp-ca-file", &options.smtpCaFile},
    };
    // The names are matched whole, so neither an abbreviation nor the "--name=value" form finds a
    // field.
    for (const auto& [name, field] : kTexts) {
        if (arg == name) {
            return field;
        }
    }
    // A null result is not an error: it sends ParseOptions on to its next branch.
    return nullptr;
}

// The options that may be given several times.
std::vector<std::string>* ListOption(const std::string& arg, Options& options) {
    // The caller appends to the list returned, so repeats add up, whereas a repeated option from
    // TextOption overwrites the earlier value.
    if (arg == "--notify-webhook") {
        return &options.notifyWebhooks;
    }
    if (arg == "--notify-email") {
        return &options.notifyEmails;
    }
    if (arg == "--notify-command") {
        return &options.notifyCommands;
    }
    return nullptr;
}

}  // namespace

// Tells three forms apart by their first bracket or colon. "[::1]:9347" has its closing bracket at
// index 4, so the host is the 3 characters from index 1, "::1", and the port is the text from
// index 6, "9347". Without bracket or colon the whole text is the port.
std::optional<ListenAddress> ParseListenAddress(const std::string& text) {
    ListenAddress address;
    std::string port = text;
    if (!text.empty() && text.front() == '[') {
        const auto close = text.find(']');
        // The length test must come before the index: for "[::1]" the closing bracket is the last
        // character and nothing follows it to compare. "[::1]9347" fails on the missing colon.
        if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':') {
            return std::nullopt;
        }
        address.host = text.substr(1, close - 1);
        if (!IsAddress(AF_INET6, address.host)) {
            return std::nullopt;
        }
        // The test above guarantees a character at close + 1, so close + 2 is at most the length
        // and substr cannot throw. For "[::1]:" it yields an empty port, which ParsePort refuses.
        port = text.substr(close + 2);
    } else if (const auto colon = text.find(':'); colon != std::string::npos) {
        // The split is at the first colon, so an IPv6 address without brackets fails: "::1:9347"
        // gives an empty host, which is no IPv4 address. ":9347" is refused the same way, and does
        // not fall back to the default host.
        address.host = text.substr(0, colon);
        if (!IsAddress(AF_INET, address.host)) {
            return std::nullopt;
        }
        port = text.substr(colon + 1);
    }
    // A host name without a port, such as "localhost", arrives here whole and fails as a port.
    const auto number = ParsePort(port);
    if (!number) {
        return std::nullopt;
    }
    address.port = *number;
    return address;
}

// Reads a number and at most one unit: "30m" gives amount 30 and scale 60, so 1800 seconds. Zero
// is accepted and gives a duration of 0 seconds, which is not the same as an empty result.
std::optional<std::chrono::seconds> ParseDuration(const std::string& text) {
    std::int64_t amount = 0;
    const char* const last = text.data() + text.size();
    const auto [end, error] = std::from_chars(text.data(), last, amount);
    // The amount is signed, so from_chars reads "-5" without complaint and the sign has to be
    // refused here. A text with no leading digits, such as "m", or a number too large for 64 bits
    // is caught by the error code.
    if (error != std::errc{} || end == text.data() || amount < 0) {
        return std::nullopt;
    }
    // Everything after the digits is the unit and must match as a whole, so "1h30m" (unit "h30m")
    // and "5 m" (unit " m") are both refused.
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
    // Dividing the limit, instead of multiplying the amount, keeps the test itself from
    // overflowing. For days the quotient is 315360000 / 86400 = 3650, so "3650d" passes and
    // "3651d" does not; the product below then always fits.
    if (amount > kLongestRunSeconds / scale) {
        return std::nullopt;
    }
    return std::chrono::seconds{amount * scale};
}

// The names are matched exactly, case included. They are also listed under --do in UsageText, and
// nothing ties the two together, so a new action needs a row here and a line there.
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

// Expects args without the program's name, because element 0 is already read as an option. Options
// that hold one value take the last one given, and the first error ends the parse. --help and
// --version only set a flag, so a mistake after them is still an error.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error,
                                    const Environment& env) {
    Options options;
    // These two flags remember that an option was given, where its value may equal the default and
    // the field alone cannot tell.
    bool logFormatGiven = false;
    bool statsFormatGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Takes the argument after the current option and moves the loop's index past it, so it
        // must be called once per option. It does not look at what it takes: "--home --paused"
        // makes "--paused" the folder. The reference arg is still bound to the option's own name
        // afterwards, so the error texts can use it.
        const auto value = [&](const char* name) -> std::optional<std::string> {
            if (i + 1 >= args.size()) {
                error = std::string(name) + " needs a value";
                return std::nullopt;
            }
            return args[++i];
        };
        // Each argument is compared whole, so "--home=DIR" is an unknown option; a value has to be
        // the next argument.
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--stats") {
            options.stats = true;
        } else if (arg == "--all") {
            options.allAccounts = true;
        } else if (arg == "--no-timestamps") {
            options.noTimestamps = true;
        } else if (arg == "--stay-up") {
            options.stayUp = true;
        } else if (arg == "--password-stdin") {
            options.passwordFromStdin = true;
        } else if (arg == "--paused") {
            options.paused = true;
        } else if (arg == "--daily-summary") {
            options.dailySummary = true;
        } else if (std::string* field = TextOption(arg, options)) {
            const auto given = value(arg.c_str());
            if (!given) {
                return std::nullopt;
            }
            // An empty text would look the same as an option not given, and for the answer page's
            // two settings ApplyEnvironment would then quietly put the variable's value in its
            // place.
            if (given->empty()) {
                error = arg + " needs a value";
                return std::nullopt;
            }
            *field = *given;
        } else if (std::vector<std::string>* list = ListOption(arg, options)) {
            const auto given = value(arg.c_str());
            if (!given) {
                return std::nullopt;
            }
            if (given->empty()) {
                error = arg + " needs a value";
                return std::nullopt;
            }
            // The order given is kept, and so are duplicates: the same address named twice is
            // stored twice.
            list->push_back(*given);
        } else if (arg == "--answer-page" || arg == "--notices-per-hour") {
            const auto text = value(arg.c_str());
            if (!text) {
                return std::nullopt;
            }
            if (arg == "--answer-page") {
                options.answerPage = ParseListenAddress(*text);
                if (!options.answerPage) {
                    error = "bad address " + *text +
                            " for --answer-page (say PORT, ADDRESS:PORT or [ADDRESS]:PORT)";
                    return std::nullopt;
                }
            } else {
                unsigned count = 0;
                // The code is bound as "wrong" because error is the caller's string here; a
                // binding of that name would hide it, and the message below could not be stored.
                const auto [end, wrong] =
                    std::from_chars(text->data(), text->data() + text->size(), count);
                // Zero is refused as well as anything above 3600, so a stored count is between 1
                // and 3600. A negative number already fails in from_chars, as count is unsigned.
                if (wrong != std::errc{} || end != text->data() + text->size() || count == 0 ||
                    count > 3600) {
                    error = "bad value " + *text + " for --notices-per-hour (1 to 3600)";
                    return std::nullopt;
                }
                options.noticesPerHour = count;
            }
        } else if (arg == "--home" || arg == "--account" || arg == "--do" || arg == "--run-for" ||
                   arg == "--time-scale" || arg == "--password-file" || arg == "--metrics" ||
                   arg == "--metrics-port-file" || arg == "--log-format" || arg == "--format") {
            // Each name in the condition above needs its own branch below, except --time-scale,
            // which is the final else. A name added above without a branch would have its value
            // read as a time scale.
            const auto text = value(arg.c_str());
            if (!text) {
                return std::nullopt;
            }
            if (arg == "--home") {
                // An empty folder is let through, since empty already stands for the default one.
                options.home = *text;
            } else if (arg == "--account") {
                options.account = *text;
            } else if (arg == "--password-file") {
                // Empty stands for "no file" in Options, so without this check an empty path would
                // let KELVARIN_PASSWORD_FILE take over and would escape the --password-stdin
                // check.
                if (text->empty()) {
                    error = "--password-file needs a file";
                    return std::nullopt;
                }
                options.passwordFile = *text;
            } else if (arg == "--metrics") {
                options.metrics = ParseListenAddress(*text);
                if (!options.metrics) {
                    error = "bad address " + *text +
                            " for --metrics (say PORT, ADDRESS:PORT or [ADDRESS]:PORT)";
                    return std::nullopt;
                }
            } else if (arg == "--metrics-port-file") {
                // An empty path would pass for an absent option: no port file would be written,
                // and the check against --metrics at the end would be skipped.
                if (text->empty()) {
                    error = "--metrics-port-file needs a file";
                    return std::nullopt;
                }
                options.metricsPortFile = *text;
            } else if (arg == "--log-format") {
                const auto format = ParseLogFormat(*text);
                if (!format) {
                    error = "bad value " + *text + " for --log-format (say text or json)";
                    return std::nullopt;
                }
                options.logFormat = *format;
                logFormatGiven = true;
            } else if (arg == "--format") {
                const auto format = ParseLogFormat(*text);
                if (!format) {
                    error = "bad value " + *text + " for --format (say text or json)";
                    return std::nullopt;
                }
                // Borrows the names of --log-format but keeps only whether it is JSON, so a later
                // --format text undoes an earlier --format json. The two options are otherwise
                // independent.
                options.statsJson = *format == LogFormat::kJson;
                statsFormatGiven = true;
            } else if (arg == "--do") {
                const auto action = ParsePanelAction(*text);
                if (!action) {
                    error = "unknown action " + *text + " for --do";
                    return std::nullopt;
                }
                // Actions pile up in the order given, repeats included, so "--do pause --do
                // resume" keeps both.
                options.actions.push_back(*action);
            } else if (arg == "--run-for") {
                // A zero duration is stored as a value, distinct from the empty optional that
                // means no limit.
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
            // Arguments that do not start with a dash end here too, as no positional argument is
            // accepted.
            error = "unknown option " + arg;
            return std::nullopt;
        }
    }
    // These checks wait until the loop is done, so the order of the options does not matter. This
    // one must also stay ahead of ApplyEnvironment, since it is about two options that contradict
    // each other and not about a variable.
    if (options.passwordFromStdin && !options.passwordFile.empty()) {
        error = "--password-stdin and --password-file exclude each other";
        return std::nullopt;
    }
    if (options.allAccounts && !options.stats) {
        error = "--all goes with --stats";
        return std::nullopt;
    }
    // The check before this one has already made sure that --all comes with --stats, so testing
    // allAccounts covers both. "--stats --format json" without --all is refused, and so is
    // "--format text", although that leaves statsJson at its default.
    if (statsFormatGiven && !options.allAccounts) {
        error = "--format goes with --stats --all";
        return std::nullopt;
    }
    if (!ApplyEnvironment(env, options, logFormatGiven, error)) {
        return std::nullopt;
    }
    // Has to follow ApplyEnvironment, because the address may come from KELVARIN_METRICS:
    // --metrics-port-file with only that variable set is valid.
    if (!options.metricsPortFile.empty() && !options.metrics) {
        error = "--metrics-port-file goes with --metrics";
        return std::nullopt;
    }
    return options;
}

// Asks about standard output at the time of the call, so the result describes the output as it is
// then and not as it was when the options were parsed.
LogStyle OutputLogStyle(const Options& options) {
    LogStyle style;
    style.format = options.logFormat;
    style.journal = StandardOutputIsJournal();
    // Reads style.journal, so it must come after the line that sets it. The time is left off when
    // either reason holds: under the journal it is off even without --no-timestamps, as the
    // journal stamps each line itself. The format plays no part.
    style.stamped = !options.noTimestamps && !style.journal;
    return style;
}

// Returns a string literal, which lives as long as the program, so the caller neither frees nor
// copies it. The text is kept by hand: option names, action names, ranges and variables repeat
// what the parsers above accept, and a change there has to be made here as well.
const char* UsageText() {
    // Adjacent literals are joined into one string with nothing between them, so each line has to
    // carry its own "\n"; without it two lines of the help would run together.
    return "Usage: kelvarin-cli [OPTION]...\n"
           "  or:  kelvarin-cli --stats [--account UIN | --all [--format text|json]] [--home DIR]\n"
           "  or:  kelvarin-cli --help | --version\n"
           "\n"
           "Signs a QQ account in to the platform, as the login window does, then opens the\n"
           "game and plays it unattended, as the game panel does, printing the panel's log\n"
           "on standard output: one line each, \"[HH:MM:SS] text\", UTF-8. When standard\n"
           "output is the systemd journal ($JOURNAL_STREAM), which stamps each line itself,\n"
           "or with --no-timestamps, the lines go without the time; to the journal each\n"
           "line starts with its syslog priority (<3> errors, <4> faults retried, <6>\n"
           "play), and so do the lines on standard error.\n"
           "\n"
           "Options:\n"
           "  --home DIR          settings folder (default: $KELVARIN_HOME, else\n"
           "                      $XDG_CONFIG_HOME/kelvarin, else ~/.config/kelvarin)\n"
           "  --account UIN       the QQ account number (default: $KELVARIN_ACCOUNT, else\n"
           "                      the last account signed in)\n"
           "  --password-stdin    read the password from the first line of standard input;\n"
           "                      otherwise the remembered password is used, else it is asked\n"
           "                      for on the terminal without echo\n"
           "  --password-file PATH\n"
           "                      read the password once from the first line of the file\n"
           "                      (default: $KELVARIN_PASSWORD_FILE); it is never shown or\n"
           "                      logged. The file must be a regular file that only its\n"
           "                      owner can read, or one owned by root that its group may\n"
           "                      read too (a secret mounted for the program's group);\n"
           "                      otherwise it is refused with status 2. Once signed in,\n"
           "                      the remembered hash serves and the file may go\n"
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
           "  --metrics [ADDRESS:]PORT\n"
           "                      serve the account's metrics for Prometheus at /metrics and\n"
           "                      a health check at /healthz on this address (default:\n"
           "                      $KELVARIN_METRICS; off when neither is given). ADDRESS is\n"
           "                      a numeric one, 127.0.0.1 when left out; [::1]:PORT for\n"
           "                      IPv6, 0.0.0.0:PORT or [::]:PORT for every interface.\n"
           "                      PORT 0 takes a free port; the address served is printed\n"
           "                      on standard error\n"
           "  --metrics-port-file PATH\n"
           "                      also write the port served, one line, to this file once\n"
           "                      it is bound (for PORT 0); the file is replaced whole\n"
           "  --stay-up           when a person is needed (status 6 below, or a sign-in\n"
           "                      that wants a captcha or a password with no terminal to\n"
           "                      ask on), do not end: keep serving --metrics, /healthz\n"
           "                      saying why with 503, until SIGINT or SIGTERM, which end\n"
           "                      the program with status 0 (default: $KELVARIN_STAY_UP=1)\n"
           "  --answer-page [ADDRESS:]PORT\n"
           "                      serve a small page on this address (as --metrics; default\n"
           "                      $KELVARIN_ANSWER_PAGE) where a person answers a captcha\n"
           "                      the platform asks for, from a phone: a notice's link opens\n"
           "                      it for that one question, the page's token for any. The\n"
           "                      captcha is then asked there instead of on the terminal; a\n"
           "                      password never is. Implies staying up while a person is\n"
           "                      needed for a captcha\n"
           "  --answer-page-url URL\n"
           "                      the page as a person reaches it (an ingress, a forwarded\n"
           "                      port), for the notices' links (default:\n"
           "                      $KELVARIN_ANSWER_PAGE_URL, else the address served)\n"
           "  --answer-token-file PATH\n"
           "                      the page's token, read as a password file (default:\n"
           "                      $KELVARIN_ANSWER_TOKEN_FILE, else answer-page.token in the\n"
           "                      settings folder, made with mode 0600 when missing)\n"
           "  --notify-webhook URL\n"
           "                      POST a JSON document to URL when a person is needed, is no\n"
           "                      longer needed, the engine stops or is unhealthy (default:\n"
           "                      $KELVARIN_NOTIFY_WEBHOOK); sent directly, not through\n"
           "                      http_proxy. May be given several times\n"
           "  --webhook-template FILE\n"
           "                      their body instead: {{event}}, {{account}}, {{reason}},\n"
           "                      {{time}}, {{link}}, {{text}}, {{gold}}, {{moves}},\n"
           "                      {{utilization}}, each escaped for a JSON string\n"
           "  --webhook-token-file PATH\n"
           "                      send \"Authorization: Bearer TOKEN\" with the token of\n"
           "                      this file (read as a password file)\n"
           "  --notify-email ADDRESS\n"
           "                      mail the notices to ADDRESS through --smtp-server URL\n"
           "                      (smtp://HOST:587 with STARTTLS, or smtps://HOST:465), from\n"
           "                      --smtp-from, logged in as --smtp-user with the password of\n"
           "                      --smtp-password-file; --smtp-ca-file names the server's\n"
           "                      certificate authority when it is not the system's\n"
           "  --notify-command PROGRAM\n"
           "                      run PROGRAM (an absolute path, no shell) with the notice\n"
           "                      in its environment: KELVARIN_NOTICE_EVENT, _ACCOUNT,\n"
           "                      _REASON, _TIME, _LINK, _TEXT\n"
           "  --notices-per-hour N\n"
           "                      send at most N notices in any hour (default 12)\n"
           "  --daily-summary     also send the day's gold, moves and utilization at\n"
           "                      midnight\n"
           "  --no-timestamps     write the log lines without the program's own time, for a\n"
           "                      log that stamps them itself (default:\n"
           "                      $KELVARIN_NO_TIMESTAMPS=1)\n"
           "  --log-format FORMAT\n"
           "                      text (default) or json: one JSON object a line with time\n"
           "                      (UTC), level, account, message and the event's figures\n"
           "                      (a move's car, friend, gold ...), for a log collector;\n"
           "                      standard error too (default: $KELVARIN_LOG_FORMAT)\n"
           "  --stats             print the account's earnings per day and per hour of the\n"
           "                      last day (gold, experience, moves, tickets, reports), as\n"
           "                      kept in the settings folder, and end without signing in\n"
           "  --all               with --stats: one line per account of the settings folder\n"
           "                      instead (today's gold and moves, the last activity)\n"
           "  --format FORMAT     with --stats --all: text (default) or json, one array of\n"
           "                      objects for scripts\n"
           "  --help              print this text and end\n"
           "  --version           print the program's version and end\n"
           "\n"
           "A captcha, when the platform asks for one, is saved into the settings folder and\n"
           "its answer read from the terminal (with --answer-page, taken on the page\n"
           "instead); without a terminal the sign-in stops. The\n"
           "sign-in's messages go to standard error. Outside hosts come from services.json\n"
           "in the settings folder; http_proxy and no_proxy are honoured.\n"
           "\n"
           "Metrics and health: /metrics answers in Prometheus's text format with the\n"
           "account's state, game calls by result, moves, tickets, reports, gold and\n"
           "experience gained, session renewals and more, each named kelvarin_* and labelled\n"
           "with the account. /healthz answers 200 while the account plays, is paused or\n"
           "signs in, and 503 while a person is needed, when the game has answered none of\n"
           "the calls of the last 30 minutes well, or when no good answer has come for two\n"
           "hours; its body says why in one line. Only GET (and HEAD) are answered, by a few\n"
           "connections at a time.\n"
           "\n"
           "Notices: the channels of \"notices\" in appconfig.dat and those of the options\n"
           "above are sent one per event and account until it changes, at most\n"
           "--notices-per-hour an hour; a channel that fails is tried three times and then\n"
           "logged on standard error, and play goes on. Secrets come from files under the\n"
           "password file's rules and are never logged.\n"
           "\n"
           "SIGINT or SIGTERM stops the engine cleanly, after the action in hand, and the\n"
           "program ends with the line \"kelvarin-cli: stopped by SIGTERM\" (or SIGINT) on\n"
           "standard error; a second one ends it at once.\n"
           "\n"
           "One account is played by one program at a time: while one plays it (holding\n"
           "UIN.lock in the settings folder), another is refused; other accounts may run\n"
           "side by side.\n"
           "\n"
           "Exit status: 0 after --run-for or a stop signal; 2 usage or settings error,\n"
           "including a password file others may read and a --metrics address that cannot\n"
           "be served (no address of this machine, or the port in use); 3 the platform\n"
           "refused the login; 4 the platform could not be reached; 5 another program\n"
           "already plays the account; 6 a person is needed: the platform ended the login\n"
           "while playing and signing in again wants a captcha or a password, with no\n"
           "terminal to ask on.\n";
}

}  // namespace kelvarin::cli
