/*
 * Checks which folders CanInstallInto accepts for an update: an existing, writable folder passes,
 * while a file, a missing path, a read-only folder or one claimed by the package manager does not.
 * A scripted dpkg placed first on PATH makes the claim testable with a temporary folder. Some
 * checks depend on whether the tests run as root.
 */
#include "update/install_target.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

#include "temp_folder.h"

namespace kelvarin {
namespace {

TEST(InstallTargetTest, OnlyAFolderThisUserMayWriteTakesAnUpdate) {
    testing::TempFolder folder;
    folder.Write("kelvarin", "program");
    EXPECT_TRUE(CanInstallInto(folder.path()));
    EXPECT_FALSE(CanInstallInto(folder.path() / "kelvarin")) << "a file is no folder";
    EXPECT_FALSE(CanInstallInto(folder.path() / "missing"));
    EXPECT_FALSE(CanInstallInto({}));

    if (::geteuid() != 0) {  // root writes anywhere but on a read-only mount
        ::chmod(folder.path().c_str(), 0555);
        // The write bits come back right after this check, since the file inside can't be deleted
        // by an ordinary user while the folder is 0555.
        EXPECT_FALSE(CanInstallInto(folder.path()));
        ::chmod(folder.path().c_str(), 0755);
    }
}

// A stand-in package manager first on PATH that claims the folders it is told to.
class FakePackageManager {
public:
    explicit FakePackageManager(const std::string& claimed) {
        // Succeeds only for "-S" followed by exactly the claimed path, compared as text; any other
        // call exits with 1. The path stands in single quotes in the script, so it must not
        // contain one itself.
        bin_.Write("dpkg", "#!/bin/sh\n[ \"$1\" = -S ] && [ \"$2\" = '" + claimed +
                               "' ] && { echo \"kelvarin: $2\"; exit 0; }\nexit 1\n");
        ::chmod((bin_.path() / "dpkg").c_str(), 0755);
        // Copied before setenv replaces the value getenv points to. An unset PATH leaves saved_
        // empty, which tells the destructor to unset it again and not to set an empty one.
        if (const char* path = ::getenv("PATH")) {
            saved_ = path;
        }
        ::setenv("PATH", (bin_.path().string() + ":" + saved_.value_or("/usr/bin")).c_str(), 1);
    }
    ~FakePackageManager() {
        if (saved_) {
            ::setenv("PATH", saved_->c_str(), 1);
        } else {
            ::unsetenv("PATH");
        }
    }

private:
    testing::TempFolder bin_;
    std::optional<std::string> saved_;
};

TEST(InstallTargetTest, APackageManagersFolderIsNeverWrittenEvenByRoot) {
    testing::TempFolder folder;
    const std::string program = std::filesystem::canonical(folder.path()).string();
    {
        FakePackageManager dpkg(program);
        EXPECT_TRUE(PackageManagerOwns(program));
        EXPECT_FALSE(CanInstallInto(folder.path())) << "listed by the package manager";
    }
    // The fake is gone and PATH restored, so the same folder is accepted again: the refusal came
    // from the claim alone.
    EXPECT_FALSE(PackageManagerOwns(program));
    EXPECT_TRUE(CanInstallInto(folder.path()));

    EXPECT_FALSE(CanInstallInto("/usr/bin")) << "the package manager's tree";
    EXPECT_FALSE(CanInstallInto("/usr/lib/../bin"));

    // Giving a folder to another user takes root's rights, so this part is skipped for ordinary
    // users.
    if (::geteuid() == 0) {  // root passes every permission check
        ASSERT_EQ(::chown(folder.path().c_str(), 12345, 12345), 0);
        EXPECT_FALSE(CanInstallInto(folder.path())) << "another user's folder";
    }
}

}  // namespace
}  // namespace kelvarin
