#include "cli/cli_options.h"

#include <gtest/gtest.h>

namespace kelvarin::cli {
namespace {

using std::chrono::seconds;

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
    EXPECT_EQ(options->actions,
              (std::vector<PanelAction>{PanelAction::kResume, PanelAction::kMoveAll,
                                        PanelAction::kPause}));
    EXPECT_EQ(options->runFor, seconds{10800});
    EXPECT_DOUBLE_EQ(options->timeScale, 2.5);

    const auto plain = ParseOptions({}, error);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->runFor);
    EXPECT_DOUBLE_EQ(plain->timeScale, 1.0);
    EXPECT_FALSE(plain->paused);
}

TEST(CliOptions, UsageErrorsSayWhatIsWrong) {
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"--do", "dance"}, "unknown action dance for --do"},
        {{"--do"}, "--do needs a value"},
        {{"--run-for", "soon"}, "bad duration soon for --run-for"},
        {{"--time-scale", "0"}, "bad value 0 for --time-scale"},
        {{"--time-scale", "-2"}, "bad value -2 for --time-scale"},
        {{"--time-scale", "nan"}, "bad value nan for --time-scale"},
        {{"--time-scale", "3x"}, "bad value 3x for --time-scale"},
        {{"--frobnicate"}, "unknown option --frobnicate"},
    };
    for (const auto& [args, message] : cases) {
        std::string error;
        EXPECT_FALSE(ParseOptions(args, error)) << message;
        EXPECT_EQ(error.rfind(message, 0), 0u) << error;
    }
}

}  // namespace
}  // namespace kelvarin::cli
