#include "settings/account_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "settings/account_record.h"
#include "temp_home.h"

namespace kelvarin {
namespace {

namespace fs = std::filesystem;

using AccountListTest = testing_support::TempHome;

TEST_F(AccountListTest, ListsAccountNamesFromSettingsFiles) {
    for (const char* file :
         {"123.dat", "123.bak.dat", "0123.dat", "9x.dat", "appconfig.dat", "abc.dat", "0.dat",
          "000.dat", ".dat", ".5.dat", "45.txt", "46.dat.bak", "47.DAT", "2851234567.dat"}) {
        WriteBytes(folder_ / file, "x");
    }
    fs::create_directory(folder_ / "77.dat");

    std::vector<std::string> list{"kept first"};
    EnumerateAccounts(folder_, list);
    EXPECT_EQ(list, (std::vector<std::string>{"kept first", "0123", "123", "2851234567", "9x"}));
}

TEST_F(AccountListTest, MissingFolderListsNothing) {
    std::vector<std::string> list;
    EnumerateAccounts(folder_ / "gone", list);
    EXPECT_TRUE(list.empty());
}

TEST_F(AccountListTest, DeleteRemovesOnlyTheSelectedAccountsFile) {
    WriteBytes(folder_ / "123.dat", "x");
    WriteBytes(folder_ / "456.dat", "x");
    AccountRecord account;
    account.Update([](AccountSettings& a) { a.uin = 123; });
    DeleteAccountFile(account, folder_);
    EXPECT_FALSE(fs::exists(folder_ / "123.dat"));
    EXPECT_TRUE(fs::exists(folder_ / "456.dat"));

    DeleteAccountFile(account, folder_);  // already gone: nothing happens
    EXPECT_TRUE(fs::exists(folder_ / "456.dat"));
}

}  // namespace
}  // namespace kelvarin
