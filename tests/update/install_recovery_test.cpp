// An update whose placing is cut short by a crash: the next start puts the old program
// files back and clears the staging folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <set>
#include <string>

#include "base/hex.h"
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

// A folder outside the program's folder, reachable from inside through a link, and what it
// held before: a roll-back or an install must leave it byte for byte as it was.
class OutsideLinkTest : public InstallRecoveryTest {
protected:
    void SetUp() override {
        InstallRecoveryTest::SetUp();
        outside_.Write("victim.txt", "outside file");
        std::filesystem::create_directory(outside_.path() / "empty");
        ::symlink(outside_.path().c_str(), (target_.path() / "linkdir").c_str());
        outsideBefore_ = Snapshot();
    }

    std::map<std::string, std::string> Snapshot() const {
        std::map<std::string, std::string> files;
        for (const std::string& name : outside_.Contents()) {
            files[name] = name.back() == '/' ? "" : outside_.Read(name);
        }
        return files;
    }

    // A staging folder left by an interrupted install, with these journal lines (kind and
    // name) and these files.
    std::string Staging(const std::vector<std::pair<char, std::string>>& lines,
                        const std::vector<std::string>& files = {}) const {
        const std::string root = std::string(kStagingPrefix) + "cut000";
        std::string journal;
        for (const auto& [kind, name] : lines) {
            journal += std::string(1, kind) + ' ' + HexLower(name) + '\n';
        }
        target_.Write(root + "/journal", journal);
        for (const std::string& file : files) {
            target_.Write(root + '/' + file, "staged copy");
        }
        return root;
    }

    testing::TempFolder outside_;
    std::map<std::string, std::string> outsideBefore_;
};

TEST_F(OutsideLinkTest, ARollBackNeverFollowsALinkOutOfTheProgramFolder) {
    struct Case {
        const char* what;
        std::vector<std::pair<char, std::string>> lines;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {"a new file behind a link", {{'N', "linkdir/victim.txt"}}, {}},
        {"a replaced file behind a link",
         {{'F', "linkdir/victim.txt"}},
         {"old/linkdir/victim.txt"}},
        {"a new folder behind a link", {{'D', "linkdir/empty"}}, {}},
        {"a safe step before the linked one",
         {{'N', "linkdir/victim.txt"}, {'F', "readme.txt"}},
         {"old/readme.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string root = Staging(c.lines, c.files);
        const InstallRecovery recovery = RecoverInterruptedInstalls(target_.path());
        EXPECT_EQ(Snapshot(), outsideBefore_);
        EXPECT_EQ(recovery.rolledBack, 0);
        ASSERT_EQ(recovery.problems.size(), 1u);
        EXPECT_NE(recovery.problems[0].find("linkdir"), std::string::npos) << recovery.problems[0];
        // Stopped before anything moved; the backups are kept for the owner.
        EXPECT_EQ(target_.Read("readme.txt"), "old readme");
        EXPECT_TRUE(std::filesystem::is_directory(target_.path() / root));
        std::filesystem::remove_all(target_.path() / root);
    }
}

TEST_F(OutsideLinkTest, AStagingFolderWhoseBackupsAreALinkIsNotRolledBack) {
    // "old" leads outside: rolling back would move outside files into the program folder.
    const std::string root = Staging({{'F', "victim.txt"}});
    ::symlink(outside_.path().c_str(), (target_.path() / root / "old").c_str());

    const InstallRecovery recovery = RecoverInterruptedInstalls(target_.path());
    EXPECT_EQ(Snapshot(), outsideBefore_);
    EXPECT_FALSE(std::filesystem::exists(target_.path() / "victim.txt"));
    EXPECT_EQ(recovery.rolledBack, 0);
    EXPECT_EQ(recovery.problems.size(), 1u);
}

TEST_F(OutsideLinkTest, AnInstallDoesNotWalkIntoALinkedFolder) {
    ZipWriter zip;
    zip.AddFile("kelvarin", "new program");
    zip.AddFile("linkdir/victim.txt", "new victim");
    zip.AddFile("linkdir/empty/planted", "planted");
    const ArchiveInstallResult result = InstallArchive(zip.Finish(), target_.path());
    EXPECT_EQ(result.status, ArchiveInstallStatus::LinkOnTheWay);
    EXPECT_EQ(result.linkOnTheWay, "linkdir");
    EXPECT_EQ(Snapshot(), outsideBefore_);
    // All or nothing: the file placed before the link was met is back as it was.
    EXPECT_EQ(target_.Read("kelvarin"), "old program");
    EXPECT_EQ(StagingFolders(), 0u);
}

// Runs the start-up recovery in a child that an alarm ends should it block or read without
// end; its status is the number of problems it reported.
int ProblemsReportedByABoundedStart(const std::filesystem::path& target) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(20);
        const InstallRecovery recovery = RecoverInterruptedInstalls(target);
        ::_exit(static_cast<int>(recovery.problems.size()));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFSIGNALED(status)) {
        ADD_FAILURE() << "the start did not end: signal " << WTERMSIG(status);
        return -1;
    }
    return WEXITSTATUS(status);
}

TEST_F(InstallRecoveryTest, AJournalThatIsNoSmallRegularFileIsDamageReportedOnce) {
    const std::string root = std::string(kStagingPrefix) + "odd000";
    const std::filesystem::path journal = target_.path() / root / "journal";
    const std::map<std::string, std::function<void()>> journals = {
        {"a FIFO", [&] { ::mkfifo(journal.c_str(), 0600); }},
        {"a link to an endless device", [&] { ::symlink("/dev/zero", journal.c_str()); }},
        {"a huge file",
         [&] {
             target_.Write(root + "/journal", "");
             std::filesystem::resize_file(journal, 64u << 20);
         }},
    };
    for (const auto& [what, make] : journals) {
        SCOPED_TRACE(what);
        target_.Write(root + "/old/readme.txt", "staged copy");
        make();
        EXPECT_EQ(ProblemsReportedByABoundedStart(target_.path()), 1);
        EXPECT_EQ(StagingFolders(), 0u) << "reported once: the damaged folder is gone";
        EXPECT_EQ(target_.Read("readme.txt"), "old readme");
    }
}

}  // namespace
}  // namespace kelvarin
