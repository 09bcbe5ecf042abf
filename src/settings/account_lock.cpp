#include "settings/account_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "base/string_format.h"

namespace kelvarin {

AccountLock::AccountLock(const std::filesystem::path& folder, std::uint32_t uin) {
    const std::filesystem::path path = folder / (std::to_string(uin) + ".lock");
    // O_NOFOLLOW: a link planted under the name must not make us create or lock a file
    // somewhere else.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        message_ =
            StringPrintf("无法锁定账号 %u：%s (%s)", uin, std::strerror(errno), path.c_str());
        return;
    }
    int result = 0;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        const int error = errno;
        ::close(fd);
        busy_ = error == EWOULDBLOCK;
        message_ =
            busy_
                ? StringPrintf("账号 %u 已在另一个程序中挂机，同一账号不能同时挂机两次。", uin)
                : StringPrintf("无法锁定账号 %u：%s (%s)", uin, std::strerror(error), path.c_str());
        return;
    }
    fd_ = fd;
}

AccountLock::~AccountLock() {
    Release();
}

AccountLock::AccountLock(AccountLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), busy_(other.busy_), message_(std::move(other.message_)) {}

AccountLock& AccountLock::operator=(AccountLock&& other) noexcept {
    if (this != &other) {
        Release();
        fd_ = std::exchange(other.fd_, -1);
        busy_ = other.busy_;
        message_ = std::move(other.message_);
    }
    return *this;
}

void AccountLock::Release() {
    if (fd_ >= 0) {
        // Closing the only descriptor of the open file drops the lock.
        ::close(fd_);
        fd_ = -1;
    }
}

}  // namespace kelvarin
