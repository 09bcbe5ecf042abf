#include "settings/account_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "settings/account_lock.h"
#include "settings/account_record.h"
#include "settings/app_config.h"
#include "settings/json_file.h"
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

// The list of accounts to bring back, in the application's settings file.
class PlayingAccountsTest : public testing_support::TempHome {
protected:
    void WriteConfigText(const std::string& text) const {
        WriteBytes(AppConfigFile(folder_), EncodeSettingsText(text));
    }
    std::string ConfigText() const { return DecodeSettingsText(ReadBytes(AppConfigFile(folder_))); }
    std::vector<std::uint32_t> BroughtBack() const { return ReadAccountsToBringBack(folder_).uins; }
};

using Uins = std::vector<std::uint32_t>;

std::string Numbers(std::uint32_t first, std::uint32_t count) {
    std::string text;
    for (std::uint32_t i = 0; i < count; ++i) {
        text += (i == 0 ? "" : ",") + std::to_string(first + i);
    }
    return text;
}

Uins Range(std::uint32_t first, std::uint32_t count) {
    Uins uins;
    for (std::uint32_t i = 0; i < count; ++i) {
        uins.push_back(first + i);
    }
    return uins;
}

TEST_F(PlayingAccountsTest, DamagedAndHostileListsAreReadAsFarAsTheyAreSound) {
    struct Case {
        const char* what;
        std::string text;  // the file's content; empty: no file
        Uins expected;
        const char* problem;  // a part of the line for the log; empty: nothing to say
    };
    const std::string big = "[" + Numbers(20001, 5000) + "]";
    const std::string deep = std::string(40, '[') + "10001" + std::string(40, ']');
    const std::vector<Case> cases = {
        {"no file", "", {}, ""},
        {"a file from before the list", R"({"defaultUin":10005,"playSound":true})", {10005}, ""},
        {"no default account either", R"({"defaultUin":0})", {}, ""},
        {"a null list reads as none stored",
         R"({"defaultUin":10005,"playingUins":null})",
         {10005},
         ""},
        {"a list recorded empty", R"({"defaultUin":10005,"playingUins":[]})", {}, ""},
        {"a sound list, in its order",
         R"({"playingUins":[10002,4294967295,10001]})",
         {10002, 4294967295u, 10001},
         ""},
        {"a file that is no object", "[10001]", {}, ""},
        {"a file that does not parse", R"({"playingUins":[10001)", {}, ""},
        {"text instead of a list",
         R"({"defaultUin":10005,"playingUins":"10001"})",
         {},
         "is no list: no account is brought back"},
        {"an object instead of a list", R"({"playingUins":{"10001":true}})", {}, "is no list"},
        {"a number instead of a list", R"({"playingUins":10001})", {}, "is no list"},
        {"entries of every wrong kind",
         R"({"playingUins":[10001,"10002",10003.0,10003.5,true,null,[10004],{"uin":10005},)"
         R"(-5,0,4294967296,18446744073709551615,-9223372036854775808,1e30,10006]})",
         {10001, 10006},
         "has 13 entries that are no account numbers, left out; 2 accounts are brought back"},
        {"repeats",
         R"({"playingUins":[10001,10002,10001,10001,10002]})",
         {10001, 10002},
         "has 3 repeated accounts, left out"},
        {"thousands of entries", R"({"playingUins":)" + big + "}", Range(20001, 32),
         "has 4968 accounts past the 32 kept, left out; 32 accounts are brought back"},
        {"repeats and junk past the limit count as what they are",
         R"({"playingUins":[)" + Numbers(1, 32) + R"(,1,"x",33]})", Range(1, 32),
         "has 1 entry that is no account number, 1 repeated account and 1 account past"},
        {"nested junk inside the list",
         R"({"playingUins":[10001,)" + deep + R"(,10002]})",
         {10001, 10002},
         "has 1 entry that is no account number"},
        {"nested past what any settings file may hold",
         R"({"playingUins":)" + std::string(5000, '[') + std::string(5000, ']') + "}",
         {},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(AppConfigFile(folder_));
        if (!c.text.empty()) {
            WriteConfigText(c.text);
        }
        const AccountsToBringBack back = ReadAccountsToBringBack(folder_);
        EXPECT_EQ(back.uins, c.expected);
        if (*c.problem == '\0') {
            EXPECT_EQ(back.problem, "");
        } else {
            EXPECT_NE(back.problem.find(c.problem), std::string::npos) << back.problem;
            EXPECT_NE(back.problem.find(AppConfigFile(folder_).string()), std::string::npos);
        }
    }
}

// Only a list the program recorded brings accounts back without the login dialog; a file from
// before it names the account the dialog opens on.
TEST_F(PlayingAccountsTest, OnlyARecordedListSaysTheAccountsWereListed) {
    const struct {
        const char* text;
        bool listed;
    } cases[] = {
        {R"({"defaultUin":10005})", false},
        {R"({"defaultUin":10005,"playingUins":null})", false},
        {R"({"defaultUin":10005,"playingUins":[]})", true},
        {R"({"playingUins":[10001,"junk"]})", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        WriteConfigText(c.text);
        EXPECT_EQ(ReadAccountsToBringBack(folder_).listed, c.listed);
    }
}

TEST_F(PlayingAccountsTest, AccountsComeAndGoInTheOrderTheyStarted) {
    EXPECT_TRUE(RecordAccountPlaying(folder_, 10002));
    EXPECT_TRUE(RecordAccountPlaying(folder_, 10001));
    EXPECT_TRUE(RecordAccountPlaying(folder_, 10002));  // already listed: stays where it is
    EXPECT_EQ(BroughtBack(), (Uins{10002, 10001}));
    // The file is a whole settings file: the options read as their defaults beside the list.
    AppConfig config;
    ASSERT_TRUE(LoadAppConfig(folder_, config));
    EXPECT_EQ(config, AppConfig{});
    EXPECT_EQ(ConfigText(),
              "{\"autoExit\":true,\"autoShutdown\":false,\"autoUpdate\":true,\"defaultUin\":0,"
              "\"minToTray\":true,\"playSound\":true,\"playingUins\":[10002,10001],"
              "\"soundPath\":\"dingdong.wav\"}\n");

    EXPECT_TRUE(RecordAccountStopped(folder_, 10002));
    EXPECT_TRUE(RecordAccountStopped(folder_, 10003));  // never listed: nothing to do
    EXPECT_EQ(BroughtBack(), Uins{10001});
    // With the last one stopped no account comes back, not even the default one.
    config.defaultUin = 10001;
    ASSERT_TRUE(SaveAppConfig(folder_, config));
    EXPECT_TRUE(RecordAccountStopped(folder_, 10001));
    EXPECT_EQ(BroughtBack(), Uins{});

    EXPECT_FALSE(RecordAccountPlaying(folder_, 0));
    EXPECT_FALSE(RecordAccountStopped(folder_, 0));
    EXPECT_FALSE(RecordAccountPlaying(folder_ / "gone", 10001));
    EXPECT_FALSE(RecordAccountPlaying({}, 10001));
    EXPECT_EQ(ReadAccountsToBringBack({}).uins, Uins{});
}

TEST_F(PlayingAccountsTest, TheListAndTheOptionsKeepEachOther) {
    std::filesystem::copy_file(KELVARIN_SETTINGS_FIXTURES "/appconfig.dat", AppConfigFile(folder_));
    AppConfig before;
    ASSERT_TRUE(LoadAppConfig(folder_, before));
    // A file from before the list brings back its default account; playing that one changes
    // nothing, so the file keeps its bytes.
    const std::string old = ReadBytes(AppConfigFile(folder_));
    EXPECT_EQ(BroughtBack(), Uins{2851234567u});
    EXPECT_TRUE(RecordAccountPlaying(folder_, 2851234567u));
    EXPECT_EQ(ReadBytes(AppConfigFile(folder_)), old);

    ASSERT_TRUE(RecordAccountPlaying(folder_, 10001));
    AppConfig after;
    ASSERT_TRUE(LoadAppConfig(folder_, after));
    EXPECT_EQ(after, before);
    EXPECT_EQ(BroughtBack(), (Uins{2851234567u, 10001}));

    // Saving the options, which hold no list, keeps the list.
    after.playSound = false;
    ASSERT_TRUE(SaveAppConfig(folder_, after));
    EXPECT_EQ(BroughtBack(), (Uins{2851234567u, 10001}));
    AppConfig saved;
    ASSERT_TRUE(LoadAppConfig(folder_, saved));
    EXPECT_FALSE(saved.playSound);

    // A member this program does not know stays as the file has it.
    WriteConfigText(R"({"defaultUin":7,"later":{"a":[1,2]},"playingUins":[10001]})");
    ASSERT_TRUE(RecordAccountPlaying(folder_, 10002));
    EXPECT_EQ(ConfigText(),
              "{\"defaultUin\":7,\"later\":{\"a\":[1,2]},"
              "\"playingUins\":[10001,10002]}\n");
}

TEST_F(PlayingAccountsTest, ADamagedListIsStoredAsFarAsItWasSound) {
    const std::string damaged = R"({"playingUins":[10001,"junk",10001,[[]],10002]})";
    // By a save of the options, quietly.
    WriteConfigText(damaged);
    ASSERT_TRUE(SaveAppConfig(folder_, AppConfig{}));
    AccountsToBringBack back = ReadAccountsToBringBack(folder_);
    EXPECT_EQ(back.uins, (Uins{10001, 10002}));
    EXPECT_EQ(back.problem, "");

    // By a record that changes nothing in the sound part: told once, then sound.
    WriteConfigText(damaged);
    EXPECT_NE(ReadAccountsToBringBack(folder_).problem, "");
    ASSERT_TRUE(RecordAccountStopped(folder_, 10003));
    back = ReadAccountsToBringBack(folder_);
    EXPECT_EQ(back.uins, (Uins{10001, 10002}));
    EXPECT_EQ(back.problem, "");

    // A file that does not parse reads as the defaults; the record writes them beside it.
    WriteConfigText(R"({"playSound":false,"playingUins":[1)");
    ASSERT_TRUE(RecordAccountPlaying(folder_, 10001));
    AppConfig config;
    ASSERT_TRUE(LoadAppConfig(folder_, config));
    EXPECT_EQ(config, AppConfig{});
    EXPECT_EQ(BroughtBack(), Uins{10001});
}

TEST_F(PlayingAccountsTest, AFullListTakesNoMoreAccounts) {
    for (const std::uint32_t uin : Range(10001, kMaxPlayingAccounts)) {
        ASSERT_TRUE(RecordAccountPlaying(folder_, uin));
    }
    const std::string full = ReadBytes(AppConfigFile(folder_));
    EXPECT_FALSE(RecordAccountPlaying(folder_, 20000));
    EXPECT_EQ(ReadBytes(AppConfigFile(folder_)), full);
    EXPECT_TRUE(RecordAccountPlaying(folder_, 10001));
    EXPECT_EQ(BroughtBack(), Range(10001, kMaxPlayingAccounts));
}

TEST_F(PlayingAccountsTest, TheOneAccountProgramReplacesTheAccountsItDidNotBringBack) {
    ASSERT_TRUE(RecordAccountPlaying(folder_, 10001));
    ASSERT_TRUE(RecordAccountPlaying(folder_, 10002));
    ASSERT_TRUE(RecordAccountPlaying(folder_, 10003));
    // 10002 plays in another program on the same folder: it is still playing there.
    AccountLock elsewhere(folder_, 10002);
    ASSERT_TRUE(elsewhere.held());
    EXPECT_TRUE(RecordOnlyAccountPlaying(folder_, 10004));
    EXPECT_EQ(BroughtBack(), (Uins{10002, 10004}));
    EXPECT_TRUE(RecordOnlyAccountPlaying(folder_, 10002));
    EXPECT_EQ(BroughtBack(), Uins{10002});
    EXPECT_FALSE(RecordOnlyAccountPlaying(folder_, 0));
}

}  // namespace
}  // namespace kelvarin
