#include "update/install_journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <system_error>

#include "base/atomic_file.h"
#include "base/hex.h"
#include "update/entry_name.h"
#include "update/folder_beneath.h"

namespace kelvarin {

namespace fs = std::filesystem;

namespace {

constexpr const char* kJournalName = "journal";

// One line per step: a kind letter and the name in hexadecimal, so that no name can break
// the line structure.
enum : char {
    kReplacesFile = 'F',  // the file existed: its old copy goes to "old" before the new moves in
    kNewFile = 'N',       // the file did not exist
    kNewFolder = 'D',     // the folder did not exist
};

// A real journal is a line per file of the package: a few kilobytes.
constexpr off_t kJournalLimit = 1 << 20;

std::optional<std::string> FromHex(std::string_view hex) {
    if (hex.size() % 2 != 0) {
        return std::nullopt;
    }
    std::string bytes;
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int high = HexDigitValue(hex[i]);
        const int low = HexDigitValue(hex[i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        bytes += static_cast<char>(high * 16 + low);
    }
    return bytes;
}

// Names from the disk go to the terminal: control characters are shown as "?".
std::string Printable(std::string text) {
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            c = '?';
        }
    }
    return text;
}

bool ExistsBeneath(int root, const std::string& relative) {
    const auto [folder, base] = SplitLastStep(relative);
    const FolderWalk walk = OpenFolderBeneath(root, folder);
    return walk.folder.Valid() && EntryType(walk.folder.Get(), base) != 0;
}

// Folders of relative missing below target and not yet noted, outermost first.
void NoteMissingFolders(int target, const std::string& relative, std::set<std::string>& noted,
                        std::string& journal) {
    std::string current;
    for (const fs::path& part : fs::path(relative)) {
        current += (current.empty() ? "" : "/") + part.string();
        if (!ExistsBeneath(target, current) && noted.insert(current).second) {
            journal += kNewFolder;
            journal += ' ' + HexLower(current) + '\n';
        }
    }
}

bool IsFolderOfThisUser(int fd) {
    struct stat status {};
    return ::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid();
}

enum class JournalState { Missing, Damaged, Read };

// The journal, opened without following a link and without waiting: a FIFO, a device or a
// link put in its place is damage, as is a file too long to be one.
JournalState ReadJournal(int root, std::string& text) {
    const UniqueFd fd(::openat(root, kJournalName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.Valid()) {
        return errno == ENOENT ? JournalState::Missing : JournalState::Damaged;
    }
    struct stat status {};
    if (::fstat(fd.Get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_size > kJournalLimit) {
        return JournalState::Damaged;
    }
    text.assign(static_cast<size_t>(kJournalLimit) + 1, '\0');
    size_t filled = 0;
    while (filled < text.size()) {
        const ssize_t got = ::read(fd.Get(), text.data() + filled, text.size() - filled);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return JournalState::Damaged;
        }
        if (got == 0) {
            break;
        }
        filled += static_cast<size_t>(got);
    }
    if (filled > static_cast<size_t>(kJournalLimit)) {
        return JournalState::Damaged;  // grew since fstat
    }
    text.resize(filled);
    return JournalState::Read;
}

struct JournalStep {
    char kind;
    std::string name;
};

std::vector<JournalStep> ParseJournal(const std::string& text) {
    std::vector<JournalStep> steps;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() < 3 || line[1] != ' ') {
            continue;
        }
        const auto name = FromHex(std::string_view(line).substr(2));
        // Only names the installer could have written.
        if (name && CleanEntryName(*name) == *name) {
            steps.push_back({line[0], *name});
        }
    }
    return steps;
}

// The folders a roll-back works in, each reached without following a link.
struct RollBackFolders {
    int target = -1;
    int old = -1;     // -1 when the staging folder has none
    int staged = -1;  // "new"; -1 when the staging folder has none
};

// Undoes one step of an interrupted placing; each may run more than once, should the
// recovery itself be interrupted. A link or file on the way of a name ends the roll-back:
// its name is returned. With dryRun nothing changes; the way is only looked at.
std::optional<std::string> RollBack(const JournalStep& step, const RollBackFolders& folders,
                                    bool dryRun) {
    const auto [folder, base] = SplitLastStep(step.name);
    const auto blocked = [](const FolderWalk& walk) {
        return walk.stop == WalkStop::Link || walk.stop == WalkStop::NotFolder;
    };
    const FolderWalk placed = OpenFolderBeneath(folders.target, folder);
    if (blocked(placed)) {
        return placed.where;
    }
    switch (step.kind) {
        case kReplacesFile: {
            if (folders.old < 0) {
                break;
            }
            const FolderWalk old = OpenFolderBeneath(folders.old, folder);
            if (blocked(old)) {
                return "old/" + old.where;
            }
            if (!dryRun && old.folder.Valid() && placed.folder.Valid() &&
                EntryType(old.folder.Get(), base) != 0) {
                ::renameat(old.folder.Get(), base.c_str(), placed.folder.Get(), base.c_str());
            }
            break;
        }
        case kNewFile: {
            const FolderWalk staged =
                folders.staged < 0 ? FolderWalk{} : OpenFolderBeneath(folders.staged, folder);
            if (folders.staged >= 0 && blocked(staged)) {
                return "new/" + staged.where;
            }
            // Still staged: it never moved in, and whatever stands there is not ours.
            const bool stillStaged =
                staged.folder.Valid() && EntryType(staged.folder.Get(), base) != 0;
            if (!dryRun && !stillStaged && placed.folder.Valid()) {
                ::unlinkat(placed.folder.Get(), base.c_str(), 0);
            }
            break;
        }
        case kNewFolder:
            if (!dryRun && placed.folder.Valid()) {
                ::unlinkat(placed.folder.Get(), base.c_str(), AT_REMOVEDIR);  // only when empty
            }
            break;
        default:
            break;
    }
    return std::nullopt;
}

// Opens "old" or "new" of a staging folder: false when it is there but is no plain folder
// of this user.
bool OpenStagingPart(int root, const char* name, UniqueFd& fd) {
    fd = UniqueFd(::openat(root, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.Valid()) {
        return IsFolderOfThisUser(fd.Get());
    }
    return errno == ENOENT;
}

enum class RollBackEnd { NoJournal, RolledBack, Damaged, Kept };

RollBackEnd RollBackJournal(int root, const fs::path& target, const std::string& shown,
                            std::vector<std::string>& problems) {
    std::string text;
    switch (ReadJournal(root, text)) {
        case JournalState::Missing:
            return RollBackEnd::NoJournal;
        case JournalState::Damaged:
            problems.push_back("the journal of an interrupted update in " + shown +
                               " is not a small regular file: the update was not rolled back");
            return RollBackEnd::Damaged;
        case JournalState::Read:
            break;
    }
    UniqueFd old;
    UniqueFd staged;
    if (!OpenStagingPart(root, "old", old) || !OpenStagingPart(root, "new", staged)) {
        problems.push_back("the staging folder " + shown +
                           " holds a link or a folder of another user: the interrupted update "
                           "was not rolled back and the folder is kept");
        return RollBackEnd::Kept;
    }
    const UniqueFd targetFolder(::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!targetFolder.Valid()) {
        return RollBackEnd::Kept;
    }
    const RollBackFolders folders{targetFolder.Get(), old.Get(), staged.Get()};
    const std::vector<JournalStep> steps = ParseJournal(text);
    // Looked at whole first, so that a link stops the roll-back before anything moved.
    for (const bool dryRun : {true, false}) {
        for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
            if (const auto link = RollBack(*step, folders, dryRun)) {
                problems.push_back(
                    "an interrupted update was not rolled back: " + Printable(*link) +
                    " is a link or a file where a folder belongs, and is never "
                    "followed; the staging folder " +
                    shown + " is kept");
                return RollBackEnd::Kept;
            }
        }
    }
    return RollBackEnd::RolledBack;
}

}  // namespace

bool WriteInstallJournal(const fs::path& stagingRoot, const fs::path& target,
                         const std::vector<StagedItem>& items) {
    const UniqueFd targetFolder(::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!targetFolder.Valid()) {
        return false;
    }
    std::string journal;
    std::set<std::string> folders;
    for (const StagedItem& item : items) {
        if (item.directory) {
            NoteMissingFolders(targetFolder.Get(), item.name, folders, journal);
            continue;
        }
        NoteMissingFolders(targetFolder.Get(), SplitLastStep(item.name).first, folders, journal);
        journal += ExistsBeneath(targetFolder.Get(), item.name) ? kReplacesFile : kNewFile;
        journal += ' ' + HexLower(item.name) + '\n';
    }
    return WriteFileAtomically(stagingRoot / kJournalName, journal, 0600);
}

void RemoveInstallJournal(const fs::path& stagingRoot) {
    ::unlink((stagingRoot / kJournalName).c_str());
}

InstallRecovery RecoverInterruptedInstalls(const fs::path& target) {
    InstallRecovery recovery;
    std::error_code error;
    std::vector<fs::path> roots;
    for (const auto& entry : fs::directory_iterator(target, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(kStagingPrefix, 0) == 0 && entry.is_directory(error) &&
            !entry.is_symlink(error)) {
            roots.push_back(entry.path());
        }
    }
    for (const fs::path& root : roots) {
        const UniqueFd fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // An installer still at work holds the folder's lock: leave it be.
        if (!fd.Valid() || ::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
            continue;
        }
        const std::string shown = Printable(root.filename().string());
        if (!IsFolderOfThisUser(fd.Get())) {
            recovery.problems.push_back("the staging folder " + shown +
                                        " belongs to another user: it is left as it is");
            continue;
        }
        const RollBackEnd end = RollBackJournal(fd.Get(), target, shown, recovery.problems);
        if (end == RollBackEnd::Kept) {
            continue;
        }
        if (end == RollBackEnd::RolledBack) {
            ++recovery.rolledBack;
        }
        fs::remove_all(root, error);
        if (!error) {
            ++recovery.removed;
        }
    }
    return recovery;
}

}  // namespace kelvarin
