/*
 * Checks how the settings folder is chosen and how it is made. The choice is tested through a
 * table of cases with a made-up environment, so the variables of the machine running the tests
 * play no part. Making the folder is tested on the real file system, below a temporary folder of
 * its own.
 */
#include "base/app_paths.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace kelvarin {
namespace {

// The returned function holds its own copy of the map and so outlives the argument. An unset name
// gives nullopt, not empty text, which lets the cases tell a missing variable from an empty one.
Environment Fake(std::map<std::string, std::string> variables) {
    return [variables](const char* name) -> std::optional<std::string> {
        const auto found = variables.find(name);
        if (found == variables.end()) {
            return std::nullopt;
        }
        return found->second;
    };
}

TEST(ChooseSettingsFolder, TakesTheOptionThenTheEnvironmentInItsOrder) {
    struct Case {
        const char* name;
        std::optional<std::string> given;
        std::map<std::string, std::string> env;
        std::filesystem::path expected;
    };
    // All three variables are set with different values, so the result shows which source won.
    const std::map<std::string, std::string> all = {
        {"KELVARIN_HOME", "/k"}, {"XDG_CONFIG_HOME", "/x"}, {"HOME", "/h"}};
    const Case cases[] = {
        {"the option first", std::string("/given"), all, "/given"},
        {"a relative option as it is", std::string("rel/dir"), all, "rel/dir"},
        {"KELVARIN_HOME", std::nullopt, all, "/k"},
        {"XDG_CONFIG_HOME", std::nullopt, {{"XDG_CONFIG_HOME", "/x"}, {"HOME", "/h"}},
         "/x/kelvarin"},
        {"HOME", std::nullopt, {{"HOME", "/h"}}, "/h/.config/kelvarin"},
        {"an empty KELVARIN_HOME counts as none",
         std::nullopt,
         {{"KELVARIN_HOME", ""}, {"HOME", "/h"}},
         "/h/.config/kelvarin"},
        {"a relative XDG_CONFIG_HOME counts as none",
         std::nullopt,
         {{"XDG_CONFIG_HOME", "x"}, {"HOME", "/h"}},
         "/h/.config/kelvarin"},
        // An empty option replaces KELVARIN_HOME, as setting the variable empty would.
        {"an empty option", std::string(), all, "/x/kelvarin"},
        {"nothing to go by", std::nullopt, {}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChooseSettingsFolder(c.given, Fake(c.env)), c.expected) << c.name;
    }
    // Here no lookup function is supplied at all, unlike the case above whose function finds
    // nothing.
    EXPECT_EQ(ChooseSettingsFolder(std::nullopt, {}), std::filesystem::path());
}

TEST(MakeSettingsFolder, MakesAPrivateFolderOrSaysItCannot) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "kelvarin-paths-XXXXXX").string();
    // mkdtemp writes the final name over the X's in place, so root may be taken from pattern only
    // afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path root = pattern;

    // Two levels are missing, so the parent "a" has to be made as well.
    const std::filesystem::path folder = root / "a" / "kelvarin";
    ASSERT_TRUE(MakeSettingsFolder(folder));
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(MakeSettingsFolder(folder));  // already there

    // A plain file as parent makes the call fail for every user, even root, whom a folder without
    // write permission would not stop.
    std::ofstream(root / "file") << "x";
    EXPECT_FALSE(MakeSettingsFolder(root / "file" / "kelvarin"));
    EXPECT_FALSE(MakeSettingsFolder({}));
    std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace kelvarin
