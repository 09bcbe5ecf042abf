#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace kelvarin {

// Claims an account for one engine at a time: two programs playing the same account would
// move the same cars and each save its own account record over the other's. The claim is an
// exclusive flock on "<uin>.lock" in the settings folder, so the system drops it when the
// process ends, however it ends; the file itself stays behind and means nothing on its own.
// Two claims conflict even inside one process. Different accounts never conflict.
//
// The user's runtime folder ($XDG_RUNTIME_DIR) holds a second lock per account,
// "kelvarin-<uin>.lock", so that one user cannot play an account twice from two settings
// folders either. It is skipped when the variable is unset or names no private folder of
// this user.
//
//   AccountLock lock(folder, uin);
//   if (!lock.held()) { show lock.message(); do not start the engine; }
class AccountLock {
public:
    AccountLock(const std::filesystem::path& folder, std::uint32_t uin);
    ~AccountLock();
    AccountLock(AccountLock&& other) noexcept;
    AccountLock& operator=(AccountLock&& other) noexcept;
    AccountLock(const AccountLock&) = delete;
    AccountLock& operator=(const AccountLock&) = delete;

    bool held() const { return fd_ >= 0; }
    // Why the account could not be claimed, for the user; empty while held.
    const std::string& message() const { return message_; }
    // True when another program (or another claim) plays the account; false when the claim
    // failed for any other reason, such as a settings folder that cannot be written.
    bool busy() const { return busy_; }
    // For a claim that failed but not for being busy: the system's reason and the lock file
    // ("Permission denied (/path/10001.lock)"), for a terminal that speaks its own language.
    const std::string& reason() const { return reason_; }

private:
    void Release();

    int fd_ = -1;
    int userFd_ = -1;  // the lock in the runtime folder; -1 when skipped
    bool busy_ = false;
    std::string message_;
    std::string reason_;
};

}  // namespace kelvarin
