/*
 * Checks the program-wide settings in appconfig.dat: their defaults, the exact bytes on disk, the
 * round trip, and what loading does with incomplete or broken files. LoadAppConfig returns false
 * and leaves the given AppConfig alone when the file cannot be used. Once a file is accepted, each
 * key is applied, and a missing one gives false, 0 or an empty text, not the default. Callers
 * therefore start from a default AppConfig and can go on with it after a failed load.
 */
#include "settings/app_config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "settings/json_file.h"
#include "temp_home.h"

namespace kelvarin {
namespace {

using AppConfigTest = testing_support::TempHome;

TEST_F(AppConfigTest, WithoutAFileTheDefaultsStay) {
    AppConfig config;
    // False is the normal answer on a first start, not a reason to stop.
    EXPECT_FALSE(LoadAppConfig(folder_, config));
    EXPECT_EQ(config, AppConfig{});
    EXPECT_TRUE(config.playSound);
    EXPECT_TRUE(config.autoExit);
    EXPECT_FALSE(config.autoShutdown);
    EXPECT_TRUE(config.minToTray);
    EXPECT_EQ(config.defaultUin, 0u);
    EXPECT_EQ(config.soundPath, "dingdong.wav");
}

TEST_F(AppConfigTest, DefaultFileHasExactlyTheseBytes) {
    ASSERT_TRUE(SaveAppConfig(folder_, AppConfig{}));
    const std::string text =
        "{\"autoExit\":true,\"autoShutdown\":false,\"autoUpdate\":true,\"defaultUin\":0,"
        "\"minToTray\":true,\"playSound\":true,\"soundPath\":\"dingdong.wav\"}\n";
    std::string expected;
    // The text is plain ASCII, so each UTF-16 unit is the character followed by a zero byte.
    for (const char c : text) {
        expected += c;
        expected += '\0';
    }
    const std::string bytes = ReadBytes(folder_ / "appconfig.dat");
    EXPECT_EQ(bytes, expected);
    // The explicit length keeps the zero byte, where a plain literal would end. Starting with the
    // brace also shows that no byte order mark is written.
    EXPECT_EQ(bytes.substr(0, 2), std::string("\x7B\x00", 2));
    EXPECT_EQ(bytes.substr(bytes.size() - 2), std::string("\x0A\x00", 2));
}

TEST_F(AppConfigTest, EveryFieldSurvivesSaveAndLoad) {
    AppConfig saved;
    saved.autoUpdate = false;
    saved.playSound = false;
    saved.autoExit = false;
    saved.autoShutdown = true;
    saved.minToTray = false;
    saved.defaultUin = 4294967295u;
    saved.soundPath = "声音/\"叮咚\"\\ \xF0\x9F\x94\x94.wav";
    ASSERT_TRUE(SaveAppConfig(folder_, saved));

    AppConfig loaded;
    ASSERT_TRUE(LoadAppConfig(folder_, loaded));
    EXPECT_EQ(loaded, saved);
}

TEST_F(AppConfigTest, HandWrittenFileLoads) {
    std::filesystem::copy_file(KELVARIN_SETTINGS_FIXTURES "/appconfig.dat",
                               folder_ / "appconfig.dat");
    AppConfig config;
    // Set against what the file holds, so each true below must have come from the file.
    // autoShutdown is already false by default.
    config.autoUpdate = config.playSound = config.autoExit = config.minToTray = false;
    ASSERT_TRUE(LoadAppConfig(folder_, config));
    EXPECT_TRUE(config.autoUpdate);
    EXPECT_TRUE(config.playSound);
    EXPECT_TRUE(config.autoExit);
    EXPECT_TRUE(config.autoShutdown);
    EXPECT_TRUE(config.minToTray);
    EXPECT_EQ(config.defaultUin, 2851234567u);
    EXPECT_EQ(config.soundPath, "提示音.wav");
}

TEST_F(AppConfigTest, EveryKeyIsAppliedEvenWhenMissing) {
    // The number 1 also checks that a non-zero number loads as true.
    WriteBytes(folder_ / "appconfig.dat", EncodeSettingsText("{\"playSound\":1}\n"));
    AppConfig config;
    ASSERT_TRUE(LoadAppConfig(folder_, config));
    AppConfig expected;
    expected.autoUpdate = false;
    expected.playSound = true;
    expected.autoExit = false;
    expected.minToTray = false;
    expected.soundPath = "";
    EXPECT_EQ(config, expected);
}

TEST_F(AppConfigTest, UnusableFileLeavesTheRecordAlone) {
    AppConfig config;
    // Differs from the default 0, so a load that reset the record before failing would be caught.
    config.defaultUin = 77;
    for (const std::string text : {"", "{", "[true]", "\"text\"", "null"}) {
        SCOPED_TRACE(text);
        WriteBytes(folder_ / "appconfig.dat", EncodeSettingsText(text));
        EXPECT_FALSE(LoadAppConfig(folder_, config));
        EXPECT_EQ(config.defaultUin, 77u);
    }
}

TEST_F(AppConfigTest, AFileNestedTooDeepIsUnreadable) {
    std::filesystem::copy_file(KELVARIN_SETTINGS_FIXTURES "/nested/appconfig.dat",
                               folder_ / "appconfig.dat");
    AppConfig config;
    EXPECT_FALSE(LoadAppConfig(folder_, config));
    EXPECT_EQ(config, AppConfig{});
}

TEST_F(AppConfigTest, SaveIntoAMissingFolderFails) {
    EXPECT_FALSE(SaveAppConfig(folder_ / "gone", AppConfig{}));
    // An empty folder path must fail too, and not fall back to the current directory.
    EXPECT_FALSE(SaveAppConfig({}, AppConfig{}));
}

}  // namespace
}  // namespace kelvarin
