#include "base/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kelvarin {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> FolderNames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

// Makes writes past `bytes` fail with EFBIG (or kill the process with SIGXFSZ when the
// signal keeps its default action), the way a full disk cuts a write short.
void LimitFileSize(rlim_t bytes) {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

// Runs in a child process: the write is cut short by SIGXFSZ, like a writer killed mid-save.
void WriteUntilKilled(const fs::path& path) {
    rlimit no_core{};
    setrlimit(RLIMIT_CORE, &no_core);
    std::signal(SIGXFSZ, SIG_DFL);
    LimitFileSize(4);
    WriteFileAtomically(path, std::string(4096, 'x'));
    std::_Exit(0);
}

class AtomicFileTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kelvarin-atomic-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        path_ = folder_ / "settings.dat";
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path folder_;
    fs::path path_;
};

TEST_F(AtomicFileTest, CreatesAndReplacesWithoutLeavingTemporaryFiles) {
    ASSERT_TRUE(WriteFileAtomically(path_, std::string("first\0version", 13), 0640));
    EXPECT_EQ(ReadAll(path_), std::string("first\0version", 13));
    EXPECT_EQ(fs::status(path_).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    ASSERT_TRUE(WriteFileAtomically(path_, "second"));
    EXPECT_EQ(ReadAll(path_), "second");
    EXPECT_EQ(fs::status(path_).permissions(), fs::perms::owner_read | fs::perms::owner_write);

    ASSERT_TRUE(WriteFileAtomically(path_, ""));
    EXPECT_EQ(ReadAll(path_), "");
    EXPECT_EQ(FolderNames(folder_), std::vector<std::string>{"settings.dat"});
}

TEST_F(AtomicFileTest, MissingFolderFails) {
    EXPECT_FALSE(WriteFileAtomically(folder_ / "absent" / "settings.dat", "text"));
    EXPECT_FALSE(WriteFileAtomically(folder_, "a folder is not a file name"));
}

TEST_F(AtomicFileTest, FailedWriteKeepsTheOldFile) {
    ASSERT_TRUE(WriteFileAtomically(path_, "old settings"));

    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    const auto saved_handler = std::signal(SIGXFSZ, SIG_IGN);
    LimitFileSize(4);
    const bool written = WriteFileAtomically(path_, "new settings that do not fit");
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, saved_handler);

    EXPECT_FALSE(written);
    EXPECT_EQ(ReadAll(path_), "old settings");
    EXPECT_EQ(FolderNames(folder_), std::vector<std::string>{"settings.dat"});
}

TEST_F(AtomicFileTest, WriterKilledMidWriteKeepsTheOldFile) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_TRUE(WriteFileAtomically(path_, "old settings"));

    EXPECT_EXIT(WriteUntilKilled(path_), testing::KilledBySignal(SIGXFSZ), "");

    EXPECT_EQ(ReadAll(path_), "old settings");
}

}  // namespace
}  // namespace kelvarin
