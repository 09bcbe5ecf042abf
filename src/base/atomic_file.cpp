#include "base/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

namespace kelvarin {

namespace {

// The temporary file of "name" is ".name." and mkostemp's six random letters and digits.
constexpr std::string_view kRandomTail = "XXXXXX";

std::string TemporaryNamePattern(const std::string& name) {
    return "." + name + "." + std::string(kRandomTail);
}

bool IsTemporaryName(const std::string& name) {
    // The dot, at least one character of the saved file's name, the dot and the tail.
    if (name.size() < kRandomTail.size() + 3 || name.front() != '.' ||
        name[name.size() - kRandomTail.size() - 1] != '.') {
        return false;
    }
    for (size_t i = name.size() - kRandomTail.size(); i < name.size(); ++i) {
        const char c = name[i];
        const bool random =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!random) {
            return false;
        }
    }
    return true;
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

// Makes the rename itself durable. A failure here does not undo the replacement, which has
// already happened as far as every reader is concerned, so it is not reported.
void SyncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode) {
    if (!path.has_filename()) {
        return false;
    }
    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    // A hidden name with a random tail: it cannot collide with a concurrent writer and does
    // not look like the file it replaces to anyone listing the folder by extension.
    const std::string pattern = (folder / TemporaryNamePattern(path.filename().string())).string();
    std::vector<char> temp(pattern.begin(), pattern.end());
    temp.push_back('\0');

    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, bytes) && ::fsync(fd) == 0;
    if (::close(fd) != 0) {
        ok = false;
    }
    if (ok && std::rename(temp.data(), path.c_str()) != 0) {
        ok = false;
    }
    if (!ok) {
        ::unlink(temp.data());
        return false;
    }
    SyncFolder(folder);
    return true;
}

std::size_t RemoveStaleTemporaryFiles(const std::filesystem::path& folder,
                                      std::chrono::seconds age) {
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error) {
        return 0;
    }
    const auto cutoff = std::filesystem::file_time_type::clock::now() - age;
    std::size_t removed = 0;
    for (const std::filesystem::directory_entry& entry : entries) {
        // Only plain files: a link or a folder of that name was not made by a save.
        if (!IsTemporaryName(entry.path().filename().string()) || entry.is_symlink(error) ||
            !entry.is_regular_file(error)) {
            continue;
        }
        const auto changed = entry.last_write_time(error);
        if (error || changed > cutoff) {
            continue;
        }
        if (std::filesystem::remove(entry.path(), error)) {
            ++removed;
        }
    }
    return removed;
}

}  // namespace kelvarin
