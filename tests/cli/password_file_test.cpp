// The password file's checks: who may read it decides whether it is used at all.
#include "cli/password_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "scoped_temp_home.h"

namespace kelvarin::cli {
namespace {

namespace fs = std::filesystem;
using Outcome = PasswordFile::Outcome;

class PasswordFileTest : public ::testing::Test {
protected:
    fs::path Write(const std::string& name, const std::string& content, mode_t mode) {
        const fs::path path = home_.root() / name;
        std::ofstream(path, std::ios::binary) << content;
        ::chmod(path.c_str(), mode);
        return path;
    }

    test::ScopedTempHome home_;
};

TEST_F(PasswordFileTest, TakesTheFirstLineOfAFileOnlyItsOwnerCanRead) {
    const std::pair<std::string, std::string> cases[] = {
        {"kelvarin-demo\n", "kelvarin-demo"},
        {"kelvarin-demo", "kelvarin-demo"},
        {"kelvarin-demo\r\nsecond line\n", "kelvarin-demo"},
        {"pass word with spaces\n", "pass word with spaces"},
    };
    for (const auto& [content, password] : cases) {
        for (const mode_t mode : {0600, 0400}) {
            const PasswordFile file = ReadPasswordFile(Write("password", content, mode));
            EXPECT_EQ(file.outcome, Outcome::kRead) << file.problem;
            EXPECT_EQ(file.password, password);
        }
    }
}

TEST_F(PasswordFileTest, RefusesWhatOthersCouldReadAndNamesNoSecret) {
    // Run as root, these files still belong to root, whose group may read (a mounted secret
    // handed to a group); as anyone else the group may not.
    const bool root = ::geteuid() == 0;
    const std::pair<mode_t, bool> cases[] = {
        {0644, false}, {0604, false}, {0602, false}, {0620, false},
        {0660, false}, {0640, root},  {0440, root},
    };
    for (const auto& [mode, accepted] : cases) {
        const PasswordFile file = ReadPasswordFile(Write("open", "kelvarin-demo\n", mode));
        EXPECT_EQ(file.outcome, accepted ? Outcome::kRead : Outcome::kRefused) << std::oct << mode;
        if (!accepted) {
            EXPECT_NE(file.problem.find("may be read or written by"), std::string::npos)
                << file.problem;
            EXPECT_EQ(file.password, "");
            EXPECT_EQ(file.problem.find("kelvarin-demo"), std::string::npos);
        }
    }
}

TEST_F(PasswordFileTest, RefusesWhatIsNoPasswordFile) {
    const fs::path folder = home_.root() / "folder";
    fs::create_directory(folder);
    ::chmod(folder.c_str(), 0700);
    const fs::path pipe = home_.root() / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const fs::path empty = Write("empty", "", 0600);
    const fs::path blankFirst = Write("blank", "\nkelvarin-demo\n", 0600);
    const fs::path large = Write("large", std::string(5000, 'x'), 0600);
    // A 0 byte would cut the password short on its way to the sign-in.
    const fs::path zeroInside = Write("zero", std::string("kelvarin\0demo\n", 14), 0600);
    const fs::path wideText = Write("wide", std::string("k\0e\0y\0\n\0", 8), 0600);
    const fs::path link = home_.root() / "link";
    fs::create_symlink(Write("target", "kelvarin-demo\n", 0600), link);

    const std::pair<fs::path, std::string> refused[] = {
        {folder, "is not a regular file"}, {pipe, "is not a regular file"},
        {empty, "holds no password"},      {blankFirst, "holds no password"},
        {large, "is too large"},           {zeroInside, "is damaged"},
        {wideText, "is damaged"},
    };
    for (const auto& [path, why] : refused) {
        const PasswordFile file = ReadPasswordFile(path);
        EXPECT_EQ(file.outcome, Outcome::kRefused) << path;
        EXPECT_NE(file.problem.find(why), std::string::npos) << file.problem;
        EXPECT_EQ(file.password, "");
    }
    // A link is followed, as a mounted secret is one; a missing file is told apart.
    EXPECT_EQ(ReadPasswordFile(link).password, "kelvarin-demo");
    EXPECT_EQ(ReadPasswordFile(home_.root() / "gone").outcome, Outcome::kMissing);
}

}  // namespace
}  // namespace kelvarin::cli
