/*
 * Checks how durations, listen addresses and whole argument lists are turned into options. Most
 * tests are tables of input and expected result, run through one parser call each. A failed parse
 * returns nothing and leaves its message in the error string passed in. Tests of the environment
 * hand ParseOptions a lookup function, so they need not change the variables of the process.
 */
#include "cli/cli_options.h"

#include <gtest/gtest.h>

#include <map>

namespace kelvarin::cli {
namespace {

using std::chrono::seconds;

// A number is multiplied by its unit: 2d is 2 times 86400, or 172800 seconds. Signs, spaces,
// fractions and longer unit names make the whole text invalid, while zero is a valid duration. The
// value in days fits a 64-bit count of seconds, about 8.6e15, but not one of nanoseconds; the last
// number exceeds 64 bits by itself.
TEST(CliOptions, DurationsTakeAUnitOrPlainSeconds) {
    const std::pair<const char*, std::optional<seconds>> cases[] = {
        {"90s", seconds{90}},
        {"30m", seconds{1800}},
        {"24h", seconds{86400}},
        {"2d", seconds{172800}},
        {"45", seconds{45}},
        {"0s", seconds{0}},
        {"", std::nullopt},
        {"m", std::nullopt},
        {"-5s", std::nullopt},
        {"5 m", std::nullopt},
        {"5min", std::nullopt},
        {"1.5h", std::nullopt},
        {"99999999999d", std::nullopt},  // would overflow the clock
        {"99999999999999999999", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(ParseDuration(text), expected) << text;
    }
}

// Actions are collected in the order given, since running a pause before a resume would leave
// another state than the reverse. The switches between them, such as the run time, do not disturb
// that order.
TEST(CliOptions, ActionsKeepTheirOrderAndTheRestIsRead) {
    std::string error;
    const auto options = ParseOptions(
        {"--home", "/tmp/h", "--account", "10001", "--paused", "--do", "resume", "--do", "move-all",
         "--do", "pause", "--run-for", "3h", "--time-scale", "2.5", "--password-stdin"},
        error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->home, "/tmp/h");
    EXPECT_EQ(options->account, "10001");
    EXPECT_TRUE(options->paused);
    EXPECT_TRUE(options->passwordFromStdin);
    // The vector comparison checks order and count together, so a dropped or doubled action fails
    // as well.
    EXPECT_EQ(options->actions,
              (std::vector<PanelAction>{PanelAction::kResume, PanelAction::kMoveAll,
                                        PanelAction::kPause}));
    EXPECT_EQ(options->runFor, seconds{10800});
    EXPECT_DOUBLE_EQ(options->timeScale, 2.5);

    // An empty argument list is valid and shows the defaults: no time limit, which is an empty
    // optional and not zero seconds, and a time scale of 1.
    const auto plain = ParseOptions({}, error);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->runFor);
    EXPECT_DOUBLE_EQ(plain->timeScale, 1.0);
    EXPECT_FALSE(plain->paused);
}

TEST(CliOptions, UsageErrorsSayWhatIsWrong) {
    // Besides unknown names and bad values, the table covers options that depend on each other or
    // exclude each other. An empty file name counts as given and is refused. "nan" needs a case of
    // its own because it compares false with any number, so a bare check for zero or less would
    // let it through.
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"--do", "dance"}, "unknown action dance for --do"},
        {{"--do"}, "--do needs a value"},
        {{"--run-for", "soon"}, "bad duration soon for --run-for"},
        {{"--time-scale", "0"}, "bad value 0 for --time-scale"},
        {{"--time-scale", "-2"}, "bad value -2 for --time-scale"},
        {{"--time-scale", "nan"}, "bad value nan for --time-scale"},
        {{"--time-scale", "3x"}, "bad value 3x for --time-scale"},
        {{"--frobnicate"}, "unknown option --frobnicate"},
        {{"--metrics", "localhost:9347"}, "bad address localhost:9347 for --metrics"},
        {{"--metrics"}, "--metrics needs a value"},
        {{"--password-file", ""}, "--password-file needs a file"},
        {{"--password-stdin", "--password-file", "/p"}, "--password-stdin and --password-file"},
        {{"--all"}, "--all goes with --stats"},
        {{"--log-format", "yaml"}, "bad value yaml for --log-format"},
        {{"--stats", "--all", "--format", "csv"}, "bad value csv for --format"},
        {{"--stats", "--format", "json"}, "--format goes with --stats --all"},
        {{"--metrics-port-file", "/run/port"}, "--metrics-port-file goes with --metrics"},
        {{"--metrics", "0", "--metrics-port-file", ""}, "--metrics-port-file needs a file"},
        {{"--answer-page", "phone:8080"}, "bad address phone:8080 for --answer-page"},
        {{"--notices-per-hour", "0"}, "bad value 0 for --notices-per-hour"},
        {{"--notices-per-hour", "many"}, "bad value many for --notices-per-hour"},
        {{"--notify-webhook"}, "--notify-webhook needs a value"},
        {{"--smtp-password-file", ""}, "--smtp-password-file needs a value"},
    };
    for (const auto& [args, message] : cases) {
        // A fresh string per case keeps the message of an earlier case from satisfying this one.
        std::string error;
        EXPECT_FALSE(ParseOptions(args, error)) << message;
        // Searching backwards from position 0 can match only at the start, so this asks whether
        // the error begins with the message. More text may follow it.
        EXPECT_EQ(error.rfind(message, 0), 0u) << error;
    }
}

// A bare port means the loopback address, so listening on other interfaces has to be asked for by
// address. Port 0 is accepted, and 65536 is one past the largest port.
TEST(CliOptions, MetricsAddressesAreNumericWithAPort) {
    // "::1:9347" is refused because it reads as an IPv6 address as a whole, which leaves no way to
    // tell where the port begins. Brackets are for IPv6 alone, must be followed by a colon and a
    // port, and may not hold an interface name.
    const std::pair<const char*, std::optional<ListenAddress>> cases[] = {
        {"9347", ListenAddress{"127.0.0.1", 9347}},
        {"0", ListenAddress{"127.0.0.1", 0}},
        {"127.0.0.1:9347", ListenAddress{"127.0.0.1", 9347}},
        {"0.0.0.0:80", ListenAddress{"0.0.0.0", 80}},
        {"[::1]:9347", ListenAddress{"::1", 9347}},
        {"[::]:65535", ListenAddress{"::", 65535}},
        {"", std::nullopt},
        {"65536", std::nullopt},
        {"-1", std::nullopt},
        {"93a7", std::nullopt},
        {":9347", std::nullopt},
        {"127.0.0.1:", std::nullopt},
        {"127.0.0.1", std::nullopt},
        {"localhost:9347", std::nullopt},  // never looked up
        {"256.0.0.1:9347", std::nullopt},
        {"::1:9347", std::nullopt},  // IPv6 needs its brackets
        {"[::1]9347", std::nullopt},
        {"[::1]", std::nullopt},
        {"[127.0.0.1]:9347", std::nullopt},
        {"[fe80::1%eth0]:9347", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(ParseListenAddress(text), expected) << text;
    }
}

// The environment stands in for options that are not given; an option given wins.
TEST(CliOptions, EnvironmentFillsWhatTheOptionsLeaveOut) {
    const std::map<std::string, std::string> variables = {
        {"KELVARIN_ACCOUNT", "20001"},
        {"KELVARIN_PASSWORD_FILE", "/run/secrets/password"},
        {"KELVARIN_METRICS", "0.0.0.0:9347"},
        {"KELVARIN_NO_TIMESTAMPS", "1"},
        {"KELVARIN_STAY_UP", "1"},
        {"KELVARIN_LOG_FORMAT", "json"},
    };
    // An empty optional means that the variable is not set, which differs from one set to an empty
    // text. The map is captured by reference and must outlive the calls.
    const Environment env = [&](const char* name) -> std::optional<std::string> {
        const auto found = variables.find(name);
        if (found == variables.end()) {
            return std::nullopt;
        }
        return found->second;
    };
    std::string error;
    const auto fromEnv = ParseOptions({}, error, env);
    ASSERT_TRUE(fromEnv) << error;
    EXPECT_EQ(fromEnv->account, "20001");
    EXPECT_EQ(fromEnv->passwordFile, "/run/secrets/password");
    EXPECT_EQ(fromEnv->metrics, (ListenAddress{"0.0.0.0", 9347}));
    EXPECT_TRUE(fromEnv->noTimestamps);
    EXPECT_TRUE(fromEnv->stayUp);
    EXPECT_EQ(fromEnv->logFormat, LogFormat::kJson);
    // The metrics address from the environment lets the port file go with it.
    const auto portFile = ParseOptions({"--metrics-port-file", "/run/port"}, error, env);
    ASSERT_TRUE(portFile) << error;
    EXPECT_EQ(portFile->metricsPortFile, "/run/port");

    // Two password sources on the command line are an error, but here the file comes from the
    // environment and gives way to the standard input. The other options given replace the value
    // of their variable in the same way.
    const auto given = ParseOptions({"--account", "10001", "--password-stdin", "--metrics",
                                     "[::1]:1234", "--log-format", "text"},
                                    error, env);
    ASSERT_TRUE(given) << error;
    EXPECT_EQ(given->logFormat, LogFormat::kText);
    EXPECT_EQ(given->account, "10001");
    EXPECT_EQ(given->passwordFile, "");  // the standard input was asked for instead
    EXPECT_EQ(given->metrics, (ListenAddress{"::1", 1234}));

    // With no variable set, the results are the plain defaults. The lambda returns std::nullopt
    // itself, which std::function converts to an empty optional string.
    const auto none = ParseOptions({}, error, [](const char*) { return std::nullopt; });
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->metrics);
    EXPECT_FALSE(none->noTimestamps);
    EXPECT_FALSE(none->stayUp);
    EXPECT_EQ(none->account, "");
    EXPECT_EQ(none->logFormat, LogFormat::kText);
}

TEST(CliOptions, BadEnvironmentValuesAreRefused) {
    // Messages name the variable and not the option it stands for, so that the user knows where to
    // look. Values are strict: a switch refuses "2", and the log format is matched in lower case.
    const std::pair<std::pair<const char*, const char*>, const char*> cases[] = {
        {{"KELVARIN_METRICS", "somewhere:80"}, "bad value somewhere:80 for KELVARIN_METRICS"},
        {{"KELVARIN_NO_TIMESTAMPS", "sometimes"}, "bad value sometimes for KELVARIN_NO_TIMESTAMPS"},
        {{"KELVARIN_STAY_UP", "2"}, "bad value 2 for KELVARIN_STAY_UP"},
        {{"KELVARIN_LOG_FORMAT", "JSON"}, "bad value JSON for KELVARIN_LOG_FORMAT"},
        {{"KELVARIN_ANSWER_PAGE", "any:1"}, "bad value any:1 for KELVARIN_ANSWER_PAGE"},
    };
    for (const auto& [variable, message] : cases) {
        const Environment env = [&](const char* name) -> std::optional<std::string> {
            // The name is turned into a string so that the characters are compared and not the two
            // pointers.
            if (std::string(name) == variable.first) {
                return variable.second;
            }
            return std::nullopt;
        };
        std::string error;
        EXPECT_FALSE(ParseOptions({}, error, env)) << message;
        EXPECT_EQ(error.rfind(message, 0), 0u) << error;
    }
    // Off, and empty, are no error; an empty KELVARIN_METRICS serves nothing.
    const Environment off = [](const char* name) -> std::optional<std::string> {
        return std::string(name) == "KELVARIN_STAY_UP" ? "0" : "";
    };
    std::string error;
    const auto options = ParseOptions({}, error, off);
    ASSERT_TRUE(options) << error;
    EXPECT_FALSE(options->stayUp);
    EXPECT_FALSE(options->metrics);
}

TEST(CliOptions, NoticeChannelsAndTheAnswerPage) {
    std::string error;
    // The webhook option appears twice to show that its values add up in order and the second does
    // not replace the first. Commands and mail addresses are kept in lists as well, even when
    // there is just one.
    const auto options = ParseOptions({"--answer-page",        "0.0.0.0:8080",
                                       "--answer-page-url",    "https://phone.example/k0",
                                       "--notify-webhook",     "http://127.0.0.1:9/a",
                                       "--notify-webhook",     "https://example.org/b",
                                       "--webhook-template",   "/etc/kelvarin/hook.json",
                                       "--notify-email",       "me@example.org",
                                       "--smtp-server",        "smtp://127.0.0.1:2525",
                                       "--smtp-user",          "kelvarin",
                                       "--smtp-password-file", "/run/smtp",
                                       "--notify-command",     "/usr/bin/true",
                                       "--notices-per-hour",   "4",
                                       "--daily-summary"},
                                      error);
    ASSERT_TRUE(options) << error;
    // The address takes the same form as the one for the metrics; a bare port from the
    // environment, 8081 below, again means loopback.
    EXPECT_EQ(options->answerPage, (ListenAddress{"0.0.0.0", 8080}));
    EXPECT_EQ(options->answerPageUrl, "https://phone.example/k0");
    EXPECT_EQ(options->notifyWebhooks,
              (std::vector<std::string>{"http://127.0.0.1:9/a", "https://example.org/b"}));
    EXPECT_EQ(options->webhookTemplateFile, "/etc/kelvarin/hook.json");
    EXPECT_EQ(options->notifyEmails, std::vector<std::string>{"me@example.org"});
    EXPECT_EQ(options->smtpServer, "smtp://127.0.0.1:2525");
    EXPECT_EQ(options->smtpUser, "kelvarin");
    EXPECT_EQ(options->smtpPasswordFile, "/run/smtp");
    EXPECT_EQ(options->notifyCommands, std::vector<std::string>{"/usr/bin/true"});
    EXPECT_EQ(options->noticesPerHour, 4u);
    EXPECT_TRUE(options->dailySummary);

    const std::map<std::string, std::string> variables = {
        {"KELVARIN_ANSWER_PAGE", "8081"},
        {"KELVARIN_ANSWER_TOKEN_FILE", "/run/secrets/answer-token"},
        {"KELVARIN_NOTIFY_WEBHOOK", "http://hooks.example/k"},
    };
    const auto fromEnv =
        ParseOptions({}, error, [&](const char* name) -> std::optional<std::string> {
            const auto found = variables.find(name);
            // The found text is wrapped in an optional so that both branches of the conditional
            // have a common type; std::nullopt and a plain string have none.
            return found == variables.end() ? std::nullopt : std::optional(found->second);
        });
    ASSERT_TRUE(fromEnv) << error;
    EXPECT_EQ(fromEnv->answerPage, (ListenAddress{"127.0.0.1", 8081}));
    EXPECT_EQ(fromEnv->answerTokenFile, "/run/secrets/answer-token");
    // One variable gives a list with one entry, the same shape that the repeated option fills.
    EXPECT_EQ(fromEnv->notifyWebhooks, std::vector<std::string>{"http://hooks.example/k"});
}

}  // namespace
}  // namespace kelvarin::cli
