/*
 * Checks that an account number can be claimed by one AccountLock at a time, by trying rival
 * claims and reading held(), busy() and message(). Busy means someone else has the account, while
 * a claim that fails for another reason is neither held nor busy. The tests go from two objects in
 * one process, to a child process that dies with its claim, to two settings folders that meet
 * through XDG_RUNTIME_DIR. That variable belongs to the whole process, so RuntimeFolder puts it
 * back afterwards.
 */
#include "settings/account_lock.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "temp_home.h"

namespace kelvarin {
namespace {

using AccountLockTest = testing_support::TempHome;

TEST_F(AccountLockTest, OneAccountIsClaimedOnceAndOtherAccountsAlongside) {
    AccountLock first(folder_, 10001);
    ASSERT_TRUE(first.held()) << first.message();
    EXPECT_TRUE(first.message().empty());

    AccountLock second(folder_, 10001);
    EXPECT_FALSE(second.held());
    EXPECT_TRUE(second.busy());
    EXPECT_NE(second.message().find("10001"), std::string::npos) << second.message();

    AccountLock other(folder_, 10002);
    EXPECT_TRUE(other.held()) << other.message();

    // Moving keeps the claim; only its end gives the account free.
    AccountLock moved = std::move(first);
    EXPECT_TRUE(moved.held());
    // The temporary lock dies at the end of the statement, so these probes leave no claim behind
    // to disturb the next line.
    EXPECT_FALSE(AccountLock(folder_, 10001).held());
    { AccountLock ended = std::move(moved); }
    EXPECT_TRUE(AccountLock(folder_, 10001).held());
}

TEST_F(AccountLockTest, TheClaimEndsWithTheProcessThatHeldIt) {
    int ready[2];
    int finish[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(finish), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(finish[1]);  // or the child never sees the end of the pipe
        // The child claims after the fork, so the parent has no share in the lock and the claim
        // rests on the child alone.
        AccountLock lock(folder_, 10001);
        const char held = lock.held() ? 'y' : 'n';
        [[maybe_unused]] const auto sent = ::write(ready[1], &held, 1);
        char ignored = 0;
        [[maybe_unused]] const auto got = ::read(finish[0], &ignored, 1);
        ::_exit(9);  // no destructors: the system alone must drop the claim
    }
    char held = 0;
    // Blocks until the child has reported, so the probe below cannot run before the claim exists.
    ASSERT_EQ(::read(ready[0], &held, 1), 1);
    ASSERT_EQ(held, 'y');
    EXPECT_TRUE(AccountLock(folder_, 10001).busy());

    ::close(finish[1]);
    // With both write ends of this pipe closed, the child's read returns 0 and it exits. Waiting
    // for it comes first, since its claim may last as long as the process does.
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(AccountLock(folder_, 10001).held());
    ::close(ready[0]);
    ::close(ready[1]);
    ::close(finish[0]);
}

TEST_F(AccountLockTest, AClaimThatCannotBeMadeSaysWhyAndIsNotBusy) {
    // A link under the lock's name is not followed.
    std::filesystem::create_symlink(root_ / "elsewhere", folder_ / "10001.lock");
    AccountLock linked(folder_, 10001);
    EXPECT_FALSE(linked.held());
    EXPECT_FALSE(linked.busy());
    // The link's target does not exist, so an open that followed the link and created the file
    // would show up here.
    EXPECT_FALSE(std::filesystem::exists(root_ / "elsewhere"));
    EXPECT_NE(linked.message().find("10001"), std::string::npos) << linked.message();

    AccountLock missing(root_ / "no-such-folder", 10001);
    EXPECT_FALSE(missing.held());
    EXPECT_FALSE(missing.message().empty());
}

// XDG_RUNTIME_DIR for the test's length.
class RuntimeFolder {
public:
    explicit RuntimeFolder(const std::filesystem::path& path) {
        if (const char* value = ::getenv("XDG_RUNTIME_DIR")) {
            saved_ = value;
        }
        ::setenv("XDG_RUNTIME_DIR", path.c_str(), 1);
    }
    ~RuntimeFolder() {
        if (saved_) {
            ::setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
        } else {
            ::unsetenv("XDG_RUNTIME_DIR");
        }
    }

private:
    // Empty when the variable was unset, which differs from set to an empty text; the destructor
    // unsets it in that case.
    std::optional<std::string> saved_;
};

TEST_F(AccountLockTest, OneUserPlaysAnAccountOnceAcrossSettingsFolders) {
    const std::filesystem::path runtime = root_ / "run";
    const std::filesystem::path otherFolder = root_ / "other-settings";
    std::filesystem::create_directories(otherFolder);
    std::filesystem::create_directory(runtime);
    ::chmod(runtime.c_str(), 0700);
    // Lives to the end of the test. The loop below nests a second RuntimeFolder in each round,
    // which restores this value when the round ends.
    const RuntimeFolder set(runtime);
    {
        AccountLock first(folder_, 10001);
        ASSERT_TRUE(first.held()) << first.message();
        // The two folders have no lock file in common, so this refusal has to come through the
        // runtime folder.
        AccountLock second(otherFolder, 10001);
        EXPECT_FALSE(second.held());
        EXPECT_TRUE(second.busy());
        EXPECT_EQ(second.message(), AccountLock(folder_, 10001).message()) << "the same words";
        EXPECT_TRUE(AccountLock(otherFolder, 10002).held()) << "another account";
    }
    EXPECT_TRUE(AccountLock(otherFolder, 10001).held()) << "free again";

    // A runtime folder others may enter, a link, or none: only the folder's lock counts.
    std::filesystem::create_symlink(runtime, root_ / "linked-run");
    for (const std::string& value : {std::string("shared"), std::string("linked-run"),
                                     std::string("missing"), std::string()}) {
        SCOPED_TRACE(value);
        std::filesystem::create_directories(root_ / "shared");
        ::chmod((root_ / "shared").c_str(), 0755);
        // The empty value sets the variable to an empty text and does not unset it.
        const RuntimeFolder skipped(value.empty() ? std::filesystem::path() : root_ / value);
        AccountLock first(folder_, 10001);
        ASSERT_TRUE(first.held()) << first.message();
        EXPECT_TRUE(AccountLock(otherFolder, 10001).held());
    }
}

}  // namespace
}  // namespace kelvarin
