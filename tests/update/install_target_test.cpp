#include "update/install_target.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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
        EXPECT_FALSE(CanInstallInto(folder.path()));
        ::chmod(folder.path().c_str(), 0755);
    }
}

}  // namespace
}  // namespace kelvarin
