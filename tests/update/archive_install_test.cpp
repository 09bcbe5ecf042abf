/*
 * Builds zip archives in memory, installs them into a temporary folder and compares the folder's
 * full listing, file contents and modes with what should be there. Two kinds of trouble are kept
 * apart: an entry with an unacceptable name or type is left out and reported while the rest is
 * installed, but an entry that cannot be unpacked or placed fails the whole archive. In that
 * second case the folder must end up as it was, which the AllOrNothingTest fixture checks against
 * files it wrote beforehand.
 */
#include "update/archive_install.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <string>

#include "maker/zip_writer.h"
#include "temp_folder.h"

namespace kelvarin {
namespace {

using sandbox::ZipWriter;
using Names = std::set<std::string>;

// Uses lstat so that a symlink would show its own mode, and masks off the file type bits. A path
// that does not exist gives 0.
std::uint32_t Permissions(const std::filesystem::path& path) {
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return status.st_mode & 07777;
}

class ArchiveInstallTest : public ::testing::Test {
protected:
    ArchiveInstallResult Install(const ZipWriter& zip) {
        return InstallArchive(zip.Finish(), target_.path());
    }

    testing::TempFolder target_;
};

TEST_F(ArchiveInstallTest, WritesEveryEntryWithItsContentAndMode) {
    ZipWriter zip;
    zip.AddFile("readme.txt", "说明\n");
    zip.AddFolder("lib/");
    zip.AddFile("lib/data.bin", std::string(200000, '\x5a'));  // deflated
    // The last argument turns compression off, so the data is stored as it is.
    zip.AddFile("bin/kelvarin", "#!/bin/sh\n", ZipWriter::kProgramMode, false);

    const ArchiveInstallResult result = Install(zip);
    ASSERT_EQ(result.status, ArchiveInstallStatus::Installed);
    // Lists files only, in archive order. The folder entry is missing here though it was created,
    // and "bin/" appears on disk without an entry of its own.
    EXPECT_EQ(result.installed,
              (std::vector<std::string>{"readme.txt", "lib/data.bin", "bin/kelvarin"}));
    EXPECT_TRUE(result.refused.empty());
    EXPECT_EQ(target_.Contents(),
              (Names{"readme.txt", "lib/", "lib/data.bin", "bin/", "bin/kelvarin"}))
        << "no staging folder is left behind";
    EXPECT_EQ(target_.Read("readme.txt"), "说明\n");
    EXPECT_EQ(target_.Read("lib/data.bin"), std::string(200000, '\x5a'));
    // Only the owner's execute bit is checked, the one needed to start the program.
    EXPECT_EQ(Permissions(target_.path() / "bin/kelvarin") & 0100, 0100u);
}

TEST_F(ArchiveInstallTest, ReplacesFilesAndKeepsTheirModeWhenTheArchiveHasNone) {
    target_.Write("kelvarin", "old program");
    ::chmod((target_.path() / "kelvarin").c_str(), 0750);
    target_.Write("keep.txt", "untouched");

    ZipWriter zip;
    // Mode 0 means that the archive says nothing about permissions, so the replaced file's 0750
    // must carry over or the program would no longer start.
    zip.AddFile("kelvarin", "new program", 0);  // made without Unix modes
    ASSERT_EQ(Install(zip).status, ArchiveInstallStatus::Installed);
    EXPECT_EQ(target_.Read("kelvarin"), "new program");
    EXPECT_EQ(Permissions(target_.path() / "kelvarin"), 0750u);
    EXPECT_EQ(target_.Read("keep.txt"), "untouched");
    EXPECT_EQ(target_.Contents(), (Names{"kelvarin", "keep.txt"}));
}

TEST_F(ArchiveInstallTest, CleansNamesAndLeavesOutUnsafeEntries) {
    ZipWriter zip;
    // Backslashes count as separators and the drive is dropped; "dir" and ".." then cancel out,
    // leaving "x.dll".
    zip.AddFile("C:\\dir\\..\\x.dll", "cleaned");
    zip.AddFile("../escape.dll", "outside");
    zip.AddFile("/etc/x", "absolute");
    zip.AddSymlink("link", "/etc/passwd");
    zip.AddSymlink("dir/link", "../../outside");
    zip.AddFile("ok.txt", "fine");

    const ArchiveInstallResult result = Install(zip);
    // Leaving entries out does not make the installation fail, so a caller who cares has to look
    // at refused.
    ASSERT_EQ(result.status, ArchiveInstallStatus::Installed);
    EXPECT_EQ(result.installed, (std::vector<std::string>{"x.dll", "ok.txt"}));
    // Symlinks are refused whatever folder they stand in. Names are reported as the archive wrote
    // them.
    EXPECT_EQ(result.refused,
              (std::vector<std::string>{"../escape.dll", "/etc/x", "link", "dir/link"}));
    EXPECT_EQ(target_.Contents(), (Names{"x.dll", "ok.txt"}));
    EXPECT_EQ(target_.Read("x.dll"), "cleaned");
    EXPECT_FALSE(std::filesystem::exists(target_.path().parent_path() / "escape.dll"));
}

TEST_F(ArchiveInstallTest, ALaterEntryOfTheSameNameWins) {
    ZipWriter zip;
    zip.AddFile("a.txt", "first");
    // Cleaned, this is "a.txt" again: it replaces the first content, and the name is reported only
    // once.
    zip.AddFile("sub\\..\\a.txt", "second");
    const ArchiveInstallResult result = Install(zip);
    ASSERT_EQ(result.status, ArchiveInstallStatus::Installed);
    EXPECT_EQ(result.installed, (std::vector<std::string>{"a.txt"}));
    EXPECT_EQ(target_.Read("a.txt"), "second");
}

TEST_F(ArchiveInstallTest, AnArchiveWithoutInstallableFilesIsNotASuccess) {
    ZipWriter onlyUnsafe;
    onlyUnsafe.AddFile("../x.dll", "outside");
    // A folder alone does not count as something to install, and it is not created either, as the
    // empty listing at the end shows.
    onlyUnsafe.AddFolder("empty/");
    EXPECT_EQ(Install(onlyUnsafe).status, ArchiveInstallStatus::NothingToInstall);
    // The reader does not even take an archive without entries for one.
    EXPECT_NE(Install(ZipWriter{}).status, ArchiveInstallStatus::Installed);
    // Starts with a zip signature but has no structure behind it, so the first bytes alone do not
    // decide.
    EXPECT_EQ(InstallArchive("PK\x03\x04 but not really", target_.path()).status,
              ArchiveInstallStatus::NotArchive);
    EXPECT_EQ(InstallArchive("", target_.path()).status, ArchiveInstallStatus::NotArchive);
    EXPECT_TRUE(target_.Contents().empty());
}

// Nothing changes unless every entry can be written: no half-updated program.
class AllOrNothingTest : public ArchiveInstallTest {
protected:
    void SetUp() override {
        target_.Write("a.txt", "old a");
        target_.Write("z.txt", "old z");
    }

    void ExpectUnchanged() {
        EXPECT_EQ(target_.Contents(), before_);
        EXPECT_EQ(target_.Read("a.txt"), "old a");
        EXPECT_EQ(target_.Read("z.txt"), "old z");
    }

    // Has to match the files SetUp writes. It is compared with the full listing, so leftover
    // staging folders would fail too.
    const Names before_{"a.txt", "z.txt"};
};

TEST_F(AllOrNothingTest, ADamagedEntryChangesNothing) {
    ZipWriter zip;
    // Stored without compression, so that the content can be found and altered in the finished
    // bytes.
    zip.AddFile("a.txt", "new a", ZipWriter::kFileMode, false);
    zip.AddFile("new/b.txt", "new b", ZipWriter::kFileMode, false);
    zip.AddFile("z.txt", "new z", ZipWriter::kFileMode, false);
    std::string bytes = zip.Finish();
    // Flip one byte of z.txt's stored data: its checksum no longer matches.
    const size_t at = bytes.find("new z");
    ASSERT_NE(at, std::string::npos);
    // Same length, so the zip structure stays intact and only the content is wrong. The two
    // entries before it are sound, so the failure comes when they could already have been
    // installed.
    bytes[at] = 'N';

    EXPECT_EQ(InstallArchive(bytes, target_.path()).status, ArchiveInstallStatus::Failed);
    ExpectUnchanged();
}

TEST_F(AllOrNothingTest, AnEntryThatCannotBePlacedPutsBackWhatWasMoved) {
    // A folder stands where the archive's last file should go.
    std::filesystem::create_directories(target_.path() / "blocked" / "inside");
    ZipWriter zip;
    // These two come before the blocked entry, so undoing has to cover both a replaced file and a
    // new one.
    zip.AddFile("a.txt", "new a");
    zip.AddFile("fresh/c.txt", "new c");
    zip.AddFile("blocked", "a file where a folder is");

    EXPECT_EQ(Install(zip).status, ArchiveInstallStatus::Failed);
    // "fresh/" must be gone as well: folders made for the new files are part of what is undone.
    EXPECT_EQ(target_.Contents(), (Names{"a.txt", "z.txt", "blocked/", "blocked/inside/"}));
    EXPECT_EQ(target_.Read("a.txt"), "old a");
}

TEST_F(AllOrNothingTest, TooMuchDataChangesNothing) {
    ZipWriter zip;
    zip.AddFile("a.txt", "new a");
    zip.AddFile("big.bin", std::string(4096, 'x'));
    ArchiveInstallOptions options;
    // The limit counts unpacked data: 4096 equal bytes compress to far less than 1000, yet the
    // archive must fail. The 5 bytes of a.txt alone would fit.
    options.maxTotalBytes = 1000;
    EXPECT_EQ(InstallArchive(zip.Finish(), target_.path(), options).status,
              ArchiveInstallStatus::Failed);
    ExpectUnchanged();
}

TEST_F(AllOrNothingTest, AMissingOrReadOnlyTargetChangesNothing) {
    ZipWriter zip;
    zip.AddFile("a.txt", "new a");
    // A missing target folder is an error and is not created.
    EXPECT_EQ(InstallArchive(zip.Finish(), target_.path() / "missing").status,
              ArchiveInstallStatus::Failed);
    ExpectUnchanged();

    if (::geteuid() != 0) {  // root writes anywhere
        ::chmod(target_.path().c_str(), 0555);
        EXPECT_EQ(Install(zip).status, ArchiveInstallStatus::Failed);
        ::chmod(target_.path().c_str(), 0755);
        // Checked after the write permission is back, which the folder's own removal needs too.
        ExpectUnchanged();
    }
}

}  // namespace
}  // namespace kelvarin
