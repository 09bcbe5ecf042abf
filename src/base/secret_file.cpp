#include "base/secret_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kelvarin {

namespace {

// A password is a line; a larger file is not a password file.
constexpr size_t kLongestFile = 4096;

std::string ModeText(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

PasswordFile Refused(const std::string& kind, const std::filesystem::path& path,
                     const std::string& why) {
    return {PasswordFile::Outcome::kRefused, {}, "the " + kind + " " + path.string() + " " + why};
}

// Who besides the owner may read or write it; empty when nobody may.
std::string OpenTo(const struct stat& info) {
    if ((info.st_mode & (S_IROTH | S_IWOTH)) != 0) {
        return "others";
    }
    if ((info.st_mode & S_IWGRP) != 0 || ((info.st_mode & S_IRGRP) != 0 && info.st_uid != 0)) {
        return "its group";
    }
    return {};
}

}  // namespace

PasswordFile ReadPasswordFile(const std::filesystem::path& path) {
    return ReadSecretFile(path, "password file");
}

PasswordFile ReadSecretFile(const std::filesystem::path& path, const std::string& kind) {
    // Not blocking: a pipe in its place is refused below instead of waiting for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT) {
            return {PasswordFile::Outcome::kMissing,
                    {},
                    "the " + kind + " " + path.string() + " does not exist"};
        }
        return Refused(kind, path, std::string("cannot be read: ") + std::strerror(error));
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return Refused(kind, path, "is not a regular file");
    }
    if (const std::string who = OpenTo(info); !who.empty()) {
        ::close(fd);
        return Refused(kind, path,
                       "may be read or written by " + who + " (mode " + ModeText(info.st_mode) +
                           "): let its owner alone read it, chmod 600");
    }
    std::string content(kLongestFile + 1, '\0');
    size_t size = 0;
    while (size < content.size()) {
        const ssize_t got = ::read(fd, content.data() + size, content.size() - size);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        size += static_cast<size_t>(got);
    }
    ::close(fd);
    if (size > kLongestFile) {
        return Refused(kind, path, "is too large for a " + kind);
    }
    content.resize(size);
    // A text file holds no 0 byte; a secret would end at it on its way to where it serves,
    // and the account would be signed in (or the mail sent) with what comes before.
    if (content.find('\0') != std::string::npos) {
        std::fill(content.begin(), content.end(), '\0');
        return Refused(kind, path, "is damaged: it holds a 0 byte");
    }
    const size_t lineEnd = content.find_first_of("\r\n");
    PasswordFile result{PasswordFile::Outcome::kRead, content.substr(0, lineEnd), {}};
    std::fill(content.begin(), content.end(), '\0');
    if (result.password.empty()) {
        // "password file" holds a password, "token file" a token.
        const std::string what = kind.substr(0, kind.rfind(' '));
        return Refused(kind, path, "holds no " + what + " on its first line");
    }
    return result;
}

}  // namespace kelvarin
