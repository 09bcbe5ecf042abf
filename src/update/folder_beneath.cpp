/*
 * Opens folders below a given root step by step through descriptors, refusing links on the way.
 * OpenFolderBeneath opens each step relative to the folder before it, and WhyNotOpened sorts a
 * failure into a WalkStop. SplitLastStep and EntryType serve callers that then act on one name
 * inside the folder reached.
 */
#include "update/folder_beneath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kelvarin {

void UniqueFd::Reset() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

WalkStop WhyNotOpened(int parent, const std::string& step, int openError) {
    if (openError == ENOENT) {
        return WalkStop::Missing;
    }
    // The open error alone does not separate a link from a file, so the entry itself is looked at.
    // A real folder that would not open, for lack of permission for example, ends as Failed.
    struct stat status {};
    if (::fstatat(parent, step.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(status.st_mode)) {
            return WalkStop::Link;
        }
        if (!S_ISDIR(status.st_mode)) {
            return WalkStop::NotFolder;
        }
    }
    return WalkStop::Failed;
}

}  // namespace

FolderWalk OpenFolderBeneath(int root, const std::string& relative, bool make) {
    FolderWalk walk;
    // The walk owns a duplicate of root, so closing it leaves the caller's descriptor open.
    walk.folder = UniqueFd(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    if (!walk.folder.Valid()) {
        walk.stop = WalkStop::Failed;
        return walk;
    }
    size_t start = 0;
    while (start < relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string::npos) {
            end = relative.size();
        }
        const std::string step = relative.substr(start, end - start);
        start = end + 1;
        if (step.empty()) {
            continue;
        }
        if (!walk.where.empty()) {
            walk.where += '/';
        }
        walk.where += step;
        // Made before it is opened, and opened without following: a link put in its place
        // between the two is refused like any other.
        if (make && ::mkdirat(walk.folder.Get(), step.c_str(), 0755) == 0) {
            // mkdirat fails for a folder that already exists, so made holds just the new ones and
            // an undo leaves the others alone.
            walk.made.push_back(walk.where);
        }
        UniqueFd next(::openat(walk.folder.Get(), step.c_str(), kFolderFlags));
        if (!next.Valid()) {
            walk.stop = WhyNotOpened(walk.folder.Get(), step, errno);
            walk.folder.Reset();
            return walk;
        }
        walk.folder = std::move(next);
    }
    return walk;
}

std::pair<std::string, std::string> SplitLastStep(const std::string& relative) {
    const size_t slash = relative.rfind('/');
    // "x.dll" gives an empty folder part, which OpenFolderBeneath takes as root itself.
    if (slash == std::string::npos) {
        return {std::string(), relative};
    }
    return {relative.substr(0, slash), relative.substr(slash + 1)};
}

unsigned EntryType(int folder, const std::string& name) {
    struct stat status {};
    if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return 0;
    }
    return status.st_mode & S_IFMT;
}

}  // namespace kelvarin
