/*
 * Checks that AccountRecord keeps changes whole when threads share it, and that SaveAccount keeps
 * the file whole when saves overlap or the writer dies. Threads change, save and copy one record
 * while others read the file back, and paired texts reveal any mix of two states. Further tests
 * let separate records save into one new folder at once, and kill a child process halfway through
 * a write. To load, a test sets uin first, because that picks the file.
 */
#include "settings/account_record.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "settings/account_list.h"
#include "settings/json_file.h"
#include "temp_home.h"

namespace kelvarin {
namespace {

using AccountRecordTest = testing_support::TempHome;

// A change that touches two texts at once; a reader that ever sees them disagree has seen a
// half-made change.
void SetGeneration(AccountSettings& a, int generation) {
    // Generation 7 gives the nick 昵称7 and the parking list "7,", so a reader can work out one text
    // from the other.
    a.nick = "昵称" + std::to_string(generation);
    a.parkingList = std::to_string(generation) + ",";
}

void ExpectConsistent(const Json::Value& json) {
    const std::string nick = json["nick"].asString();
    ASSERT_EQ(nick.rfind("昵称", 0), 0u) << nick;
    // Cuts the prefix by its size in bytes and adds the comma, so 昵称7 becomes "7," and must equal
    // the list.
    EXPECT_EQ(nick.substr(std::string("昵称").size()) + ",", json["parkingList"].asString());
}

// Runs in a child process: the disk "fills up" in the middle of the new file and the
// writer is killed by SIGXFSZ.
void SaveUntilKilled(AccountRecord& record, const std::filesystem::path& folder) {
    // Zero for both limits, so the fatal signal leaves no core file.
    rlimit no_core{};
    setrlimit(RLIMIT_CORE, &no_core);
    // The default action ends the process; an ignored signal would turn the oversized write into
    // an ordinary error.
    std::signal(SIGXFSZ, SIG_DFL);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    // Lowers the soft limit alone: a write that would take a file past 64 bytes raises the signal.
    limit.rlim_cur = 64;
    setrlimit(RLIMIT_FSIZE, &limit);
    SaveAccount(record, folder);
    // Reached when the save outlives the limit; the normal exit then fails the parent's check for
    // a death by signal.
    std::_Exit(0);
}

TEST_F(AccountRecordTest, ViewsAndCopiesGoThroughTheLock) {
    AccountRecord record;
    {
        // The inner scope drops this view before the same thread asks for the record again below.
        auto account = record.Lock();
        account->uin = 5;
        (*account).nick = "甲";
    }
    EXPECT_EQ(record.Update([](AccountSettings& a) { return a.nick; }), "甲");
    AccountSettings copy = record.Snapshot();
    copy.nick = "乙";
    EXPECT_EQ(record.Snapshot().nick, "甲");
    EXPECT_EQ(record.Snapshot().uin, 5u);
}

TEST_F(AccountRecordTest, ConcurrentChangesAndSavesNeverInterleave) {
    AccountRecord record;
    // Generation 0 must be in place before the threads start. The reader cuts the prefix off the
    // nick, and substr on an empty nick would throw and end the program.
    record.Update([](AccountSettings& a) {
        a.uin = 10001;
        a.hashs = "E10ADC3949BA59ABBE56E057F20F883E";
        SetGeneration(a, 0);
    });
    const auto path = AccountFile(folder_, 10001);
    constexpr int kRounds = 150;

    std::thread writer([&] {
        for (int i = 1; i <= kRounds; ++i) {
            record.Update([i](AccountSettings& a) { SetGeneration(a, i); });
        }
    });
    // The engine's way: change and save in one go under one lock.
    std::thread engine([&] {
        for (int i = 0; i < kRounds / 3; ++i) {
            auto account = record.Lock();
            // The writer leaves this list alone, so all 50 additions must still be there in the
            // final comparison. A copy changed outside the lock and put back could lose some.
            account->reportListIgnore += "," + std::to_string(i);
            EXPECT_TRUE(SaveAccount(account, folder_));
        }
    });
    auto saver = [&] {
        for (int i = 0; i < kRounds / 3; ++i) {
            EXPECT_TRUE(SaveAccount(record, folder_));
            // Reads without the record's lock while other threads save, so it depends on each save
            // replacing the file in one step.
            const auto json = ReadJsonFile(path);
            ASSERT_TRUE(json.has_value());
            ExpectConsistent(*json);
        }
    };
    std::thread saver1(saver);
    std::thread saver2(saver);
    auto reader = [&] {
        for (int i = 0; i < kRounds; ++i) {
            const AccountSettings copy = record.Snapshot();
            EXPECT_EQ(copy.nick.substr(std::string("昵称").size()) + ",", copy.parkingList);
        }
    };
    std::thread reader1(reader);
    for (std::thread* t : {&writer, &engine, &saver1, &saver2, &reader1}) {
        t->join();
    }

    ASSERT_TRUE(SaveAccount(record, folder_));
    AccountSettings loaded;
    loaded.uin = 10001;
    ASSERT_TRUE(LoadAccount(loaded, folder_));
    EXPECT_EQ(loaded, record.Snapshot());
    std::vector<std::string> accounts;
    EnumerateAccounts(folder_, accounts);
    EXPECT_EQ(accounts, std::vector<std::string>{"10001"});
}

TEST_F(AccountRecordTest, AccountsSavedAtOnceShareOneNewKey) {
    constexpr int kAccounts = 4;
    std::vector<std::thread> threads;
    for (int i = 1; i <= kAccounts; ++i) {
        threads.emplace_back([this, i] {
            // Each thread has its own record, so the record's lock does not keep these saves
            // apart.
            AccountRecord record;
            record.Update([i](AccountSettings& a) {
                a.uin = static_cast<std::uint32_t>(i);
                a.hashs = std::string(32, static_cast<char>('0' + i));
            });
            EXPECT_TRUE(SaveAccount(record, folder_));
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (int i = 1; i <= kAccounts; ++i) {
        AccountSettings a;
        a.uin = static_cast<std::uint32_t>(i);
        ASSERT_TRUE(LoadAccount(a, folder_));
        // Account 3 must get back 32 times '3'. Had the threads ended up with different keys, a
        // file written under a lost one could not give its text back.
        EXPECT_EQ(a.hashs, std::string(32, static_cast<char>('0' + i)));
    }
}

TEST_F(AccountRecordTest, SaveKilledMidWriteLeavesTheOldFile) {
    // Starts the child as a fresh run of the test program, not as a bare fork of a process that
    // may have had threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    AccountRecord record;
    record.Update([](AccountSettings& a) {
        a.uin = 10001;
        a.nick = "旧";
    });
    ASSERT_TRUE(SaveAccount(record, folder_));

    // 4000 characters take at least 8000 bytes in the file, far past the 64 the child may write.
    record.Update([](AccountSettings& a) { a.nick = std::string(4000, 'n'); });
    EXPECT_EXIT(SaveUntilKilled(record, folder_), testing::KilledBySignal(SIGXFSZ), "");

    AccountSettings loaded;
    loaded.uin = 10001;
    ASSERT_TRUE(LoadAccount(loaded, folder_));
    EXPECT_EQ(loaded.nick, "旧");
    std::vector<std::string> accounts;
    // Whatever the killed writer left in the folder must not be listed as an account.
    EnumerateAccounts(folder_, accounts);
    EXPECT_EQ(accounts, std::vector<std::string>{"10001"});
}

}  // namespace
}  // namespace kelvarin
