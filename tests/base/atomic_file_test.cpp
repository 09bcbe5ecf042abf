/*
 * Tests that a save either replaces a file completely or leaves the old one, and that leftovers of
 * broken saves are cleared away. Full disks and killed writers are imitated with the process's
 * file size limit: with SIGXFSZ ignored the write merely fails, with its default action the
 * process dies. Since limit and signal handling belong to the whole process, the test either
 * restores them or changes them in a child.
 */
#include "base/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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

// A file that cannot be opened also reads as empty text, so an empty result alone does not show
// that the file exists.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The order of the names is unspecified; compare the result directly only when a single name is
// expected.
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
    // Only the soft limit is changed. The hard one stays as it was, so that an unprivileged
    // process can raise the soft limit again.
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

// Runs in a child process: the write is cut short by SIGXFSZ, like a writer killed mid-save.
void WriteUntilKilled(const fs::path& path) {
    // The default action of SIGXFSZ dumps core; a limit of 0 keeps a core file from being left
    // behind.
    rlimit no_core{};
    setrlimit(RLIMIT_CORE, &no_core);
    // Set explicitly, because a child inherits an ignored signal and would then survive the write.
    std::signal(SIGXFSZ, SIG_DFL);
    LimitFileSize(4);
    WriteFileAtomically(path, std::string(4096, 'x'));
    // Reached only if the signal did not come; the exit code 0 then tells the parent so. _Exit
    // skips the exit handlers and static destructors copied from the parent.
    std::_Exit(0);
}

// Gives each test a fresh folder, so that listing it shows exactly what the saves in that test
// left.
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
    // The explicit length keeps the zero byte: 5 + 1 + 7 = 13. Without it the text would end at
    // "first".
    ASSERT_TRUE(WriteFileAtomically(path_, std::string("first\0version", 13), 0640));
    EXPECT_EQ(ReadAll(path_), std::string("first\0version", 13));
    EXPECT_EQ(fs::status(path_).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    ASSERT_TRUE(WriteFileAtomically(path_, "second"));
    EXPECT_EQ(ReadAll(path_), "second");
    // The mode comes from the call and not from the file replaced: without an argument it is 0600,
    // though the old file had 0640.
    EXPECT_EQ(fs::status(path_).permissions(), fs::perms::owner_read | fs::perms::owner_write);

    ASSERT_TRUE(WriteFileAtomically(path_, ""));
    EXPECT_EQ(ReadAll(path_), "");
    EXPECT_EQ(FolderNames(folder_), std::vector<std::string>{"settings.dat"});
}

TEST_F(AtomicFileTest, MissingFolderFails) {
    EXPECT_FALSE(WriteFileAtomically(folder_ / "absent" / "settings.dat", "text"));
    // The target exists here but is a folder, which a file cannot replace.
    EXPECT_FALSE(WriteFileAtomically(folder_, "a folder is not a file name"));
}

TEST_F(AtomicFileTest, FailedWriteKeepsTheOldFile) {
    ASSERT_TRUE(WriteFileAtomically(path_, "old settings"));

    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // Must come before the limit is lowered, or the oversized write would kill the test program
    // instead of returning an error. The 28 bytes of new text run into a limit of 4.
    const auto saved_handler = std::signal(SIGXFSZ, SIG_IGN);
    LimitFileSize(4);
    const bool written = WriteFileAtomically(path_, "new settings that do not fit");
    // Restored before anything is checked, as the limit would also cut short files the test
    // framework writes.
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

TEST_F(AtomicFileTest, OnlyStaleTemporaryFilesOfSavesAreRemoved) {
    struct Case {
        const char* name;
        bool stale;
        bool removed;
    };
    // A removable name is a dot, a file name, another dot and six letters or digits. Each
    // remaining stale case breaks one part of that pattern, while the fresh one fits it and is
    // spared for its age alone.
    const Case cases[] = {
        {".10001.dat.Ab3dE9", true, true},   {".appconfig.dat.000000", true, true},
        {".10002.dat.Zz9yX8", false, false},  // a save under way
        {".10001.dat", true, false},          // no random tail
        {".10001.dat.Ab3d", true, false},     // too short a tail
        {".10001.dat.Ab3d-9", true, false},   // not mkostemp's letters
        {"10001.dat.Ab3dE9", true, false},    // not hidden
        {"..Ab3dE9", true, false},            // no file name in it
        {"settings.dat", true, false},
    };
    const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(2);
    for (const Case& c : cases) {
        std::ofstream(folder_ / c.name) << "x";
        if (c.stale) {
            // Dated only after the stream above has closed, since writing would set the time to
            // now again.
            fs::last_write_time(folder_ / c.name, old);
        }
    }
    // A save really killed mid-write leaves a file of that pattern.
    const pid_t child = ::fork();
    if (child == 0) {
        // Never returns, whether by the signal or by _Exit, so the child cannot run on into the
        // rest of the test.
        WriteUntilKilled(folder_ / "killed.dat");
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    fs::path leftover;
    for (const auto& entry : fs::directory_iterator(folder_)) {
        // The random tail is unknown, so the file is found by its beginning; rfind with position 0
        // matches only there.
        if (entry.path().filename().string().rfind(".killed.dat.", 0) == 0) {
            leftover = entry.path();
        }
    }
    ASSERT_FALSE(leftover.empty());
    // The leftover has just been written and would otherwise pass for a save under way.
    fs::last_write_time(leftover, old);
    // Only plain files: a folder or a link of such a name was not made by a save.
    fs::create_directory(folder_ / ".folder.dat.Ab3dE9");
    // Made old as well, so that only its being a folder can spare it.
    fs::last_write_time(folder_ / ".folder.dat.Ab3dE9", old);
    // The link leads to a plain file that is already old, so a check that followed links would
    // wrongly take it for stale.
    fs::create_symlink(folder_ / "settings.dat", folder_ / ".link.dat.Ab3dE9");

    // Two from the table and the killed writer's leftover.
    EXPECT_EQ(RemoveStaleTemporaryFiles(folder_), 3u);
    EXPECT_FALSE(fs::exists(leftover));
    for (const Case& c : cases) {
        EXPECT_EQ(fs::exists(folder_ / c.name), !c.removed) << c.name;
    }
    EXPECT_TRUE(fs::is_directory(folder_ / ".folder.dat.Ab3dE9"));
    EXPECT_TRUE(fs::is_symlink(folder_ / ".link.dat.Ab3dE9"));
    EXPECT_EQ(RemoveStaleTemporaryFiles(folder_ / "absent"), 0u);
}

}  // namespace
}  // namespace kelvarin
