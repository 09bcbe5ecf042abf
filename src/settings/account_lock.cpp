#include "settings/account_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include "base/string_format.h"

namespace kelvarin {

namespace {

// The open lock file, or -1 with errno set.
int TakeLock(const std::filesystem::path& path) {
    // O_NOFOLLOW: a link planted under the name must not make us create or lock a file
    // somewhere else.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return -1;
    }
    int result = 0;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// The user's runtime folder, when it is a folder of this user's that nobody else may enter.
std::optional<std::filesystem::path> PrivateRuntimeFolder() {
    const char* value = std::getenv("XDG_RUNTIME_DIR");
    if (value == nullptr || value[0] != '/') {
        return std::nullopt;
    }
    struct stat status {};
    if (::lstat(value, &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid() ||
        (status.st_mode & 077) != 0) {
        return std::nullopt;
    }
    return std::filesystem::path(value);
}

std::string BusyMessage(std::uint32_t uin) {
    return StringPrintf("账号 %u 已在另一个程序中挂机，同一账号不能同时挂机两次。", uin);
}

}  // namespace

AccountLock::AccountLock(const std::filesystem::path& folder, std::uint32_t uin) {
    const std::filesystem::path path = folder / (std::to_string(uin) + ".lock");
    const int fd = TakeLock(path);
    if (fd < 0) {
        const int error = errno;
        busy_ = error == EWOULDBLOCK;
        if (!busy_) {
            reason_ = StringPrintf("%s (%s)", std::strerror(error), path.c_str());
        }
        message_ =
            busy_ ? BusyMessage(uin) : StringPrintf("无法锁定账号 %u：%s", uin, reason_.c_str());
        return;
    }
    // Another settings folder may be playing the account: the user's own lock tells.
    if (const auto runtime = PrivateRuntimeFolder()) {
        userFd_ = TakeLock(*runtime / ("kelvarin-" + std::to_string(uin) + ".lock"));
        if (userFd_ < 0 && errno == EWOULDBLOCK) {
            ::close(fd);
            busy_ = true;
            message_ = BusyMessage(uin);
            return;
        }
    }
    fd_ = fd;
}

AccountLock::~AccountLock() {
    Release();
}

AccountLock::AccountLock(AccountLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      userFd_(std::exchange(other.userFd_, -1)),
      busy_(other.busy_),
      message_(std::move(other.message_)),
      reason_(std::move(other.reason_)) {}

AccountLock& AccountLock::operator=(AccountLock&& other) noexcept {
    if (this != &other) {
        Release();
        fd_ = std::exchange(other.fd_, -1);
        userFd_ = std::exchange(other.userFd_, -1);
        busy_ = other.busy_;
        message_ = std::move(other.message_);
        reason_ = std::move(other.reason_);
    }
    return *this;
}

void AccountLock::Release() {
    if (fd_ >= 0) {
        // Closing the only descriptor of the open file drops the lock.
        ::close(fd_);
        fd_ = -1;
    }
    if (userFd_ >= 0) {
        ::close(userFd_);
        userFd_ = -1;
    }
}

}  // namespace kelvarin
