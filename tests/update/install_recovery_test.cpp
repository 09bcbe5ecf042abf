// An update whose placing is cut short by a crash: the next start puts the old program
// files back and clears the staging folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>

#include "maker/zip_writer.h"
#include "temp_folder.h"
#include "update/archive_install.h"
#include "update/install_journal.h"

namespace kelvarin {
namespace {

using sandbox::ZipWriter;
using Names = std::set<std::string>;

class InstallRecoveryTest : public ::testing::Test {
protected:
    void SetUp() override {
        target_.Write("kelvarin", "old program");
        target_.Write("lib/data.bin", std::string(5000, 'o'));
        target_.Write("readme.txt", "old readme");
    }

    // The package: two replaced files, a new file in a new folder, a third replaced file.
    static std::string Package() {
        ZipWriter zip;
        zip.AddFile("kelvarin", "new program");
        zip.AddFile("lib/data.bin", std::string(6000, 'n'));
        zip.AddFile("plugins/extra.so", "new plugin");
        zip.AddFile("readme.txt", "new readme");
        return zip.Finish();
    }

    // Installs the package in a child process that dies, as a crash would, once `placed`
    // items are in place.
    void InstallAndDieAfter(int placed) {
        const std::string package = Package();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int count = 0;
            ArchiveInstallOptions options;
            options.syncFiles = false;
            options.afterEachPlaced = [&] {
                if (++count == placed) {
                    ::_exit(0);
                }
            };
            InstallArchive(package, target_.path(), options);
            ::_exit(1);  // the install ran to its end: not what the test wanted
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0);
    }

    void ExpectAllOld() {
        EXPECT_EQ(target_.Contents(), before_);
        EXPECT_EQ(target_.Read("kelvarin"), "old program");
        EXPECT_EQ(target_.Read("lib/data.bin"), std::string(5000, 'o'));
        EXPECT_EQ(target_.Read("readme.txt"), "old readme");
    }

    size_t StagingFolders() const {
        size_t count = 0;
        for (const auto& name : target_.Contents()) {
            if (name.rfind(kStagingPrefix, 0) == 0 && name.find('/') == name.size() - 1) {
                ++count;
            }
        }
        return count;
    }

    testing::TempFolder target_;
    const Names before_{"kelvarin", "lib/", "lib/data.bin", "readme.txt"};
};

TEST_F(InstallRecoveryTest, APlacingCutShortIsRolledBackToTheOldFiles) {
    for (const int placed : {1, 2, 3}) {
        SCOPED_TRACE(placed);
        InstallAndDieAfter(placed);
        // The crash left a mix and the staging folder with its backups.
        EXPECT_EQ(target_.Read("kelvarin"), "new program");
        EXPECT_EQ(target_.Read("readme.txt"), "old readme");
        EXPECT_EQ(StagingFolders(), 1u);

        const InstallRecovery recovery = RecoverInterruptedInstalls(target_.path());
        EXPECT_EQ(recovery.rolledBack, 1);
        EXPECT_EQ(recovery.removed, 1);
        ExpectAllOld();

        // A second start finds nothing to do.
        const InstallRecovery again = RecoverInterruptedInstalls(target_.path());
        EXPECT_EQ(again.removed, 0);
        ExpectAllOld();
    }
}

TEST_F(InstallRecoveryTest, AnInstallThatFinishedIsLeftAsItIs) {
    ASSERT_EQ(InstallArchive(Package(), target_.path()).status, ArchiveInstallStatus::Installed);
    EXPECT_EQ(RecoverInterruptedInstalls(target_.path()).removed, 0);
    EXPECT_EQ(target_.Read("kelvarin"), "new program");
    EXPECT_EQ(target_.Read("plugins/extra.so"), "new plugin");
}

TEST_F(InstallRecoveryTest, AStagingFolderWithoutJournalIsRemovedAndOneInUseIsLeftAlone) {
    // Cut short while the entries were still being written: nothing had moved yet.
    target_.Write(std::string(kStagingPrefix) + "abc123/new/kelvarin", "half");
    // Another process installing right now holds its folder's lock.
    const std::string busy = std::string(kStagingPrefix) + "busy00";
    target_.Write(busy + "/new/kelvarin", "being written");
    const int lock = ::open((target_.path() / busy).c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);

    const InstallRecovery recovery = RecoverInterruptedInstalls(target_.path());
    ::close(lock);
    EXPECT_EQ(recovery.rolledBack, 0);
    EXPECT_EQ(recovery.removed, 1);
    EXPECT_EQ(target_.Read(busy + "/new/kelvarin"), "being written");
    EXPECT_EQ(target_.Read("kelvarin"), "old program");
}

}  // namespace
}  // namespace kelvarin
