#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kelvarin {

// A file descriptor that is closed when it goes.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            Reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    void Reset();

private:
    int fd_ = -1;
};

// Why a walk below a folder ended before its last step.
enum class WalkStop {
    None,       // every step was taken
    Missing,    // a step does not exist (and was not to be made)
    Link,       // a step is a symbolic link: never followed
    NotFolder,  // a step is a file or a special file
    Failed,     // a folder could not be opened or made
};

struct FolderWalk {
    UniqueFd folder;  // the folder reached, when stop is None
    WalkStop stop = WalkStop::None;
    std::string where;              // the steps up to the one that stopped the walk
    std::vector<std::string> made;  // folders made on the way, outermost first
};

// Opens the folder `relative` ("a/b", "/" between steps, no "." or ".." steps; empty for
// root itself) below the open folder root, one step at a time, so that no link, wherever it
// stands on the way, can lead outside root. With make, missing folders are made (0755).
FolderWalk OpenFolderBeneath(int root, const std::string& relative, bool make = false);

// The folder part and the last step of a relative name ("a/b/c" gives "a/b" and "c").
std::pair<std::string, std::string> SplitLastStep(const std::string& relative);

// The kind of the entry name in folder, without following a link; 0 when there is none.
unsigned EntryType(int folder, const std::string& name);

}  // namespace kelvarin
