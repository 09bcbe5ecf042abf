#include "update/install_journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <system_error>

#include "base/atomic_file.h"
#include "base/hex.h"
#include "update/entry_name.h"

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

bool Exists(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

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

// Folders of relative missing below target and not yet noted, outermost first.
void NoteMissingFolders(const fs::path& target, const fs::path& relative,
                        std::set<std::string>& noted, std::string& journal) {
    fs::path current;
    for (const fs::path& part : relative) {
        current /= part;
        const std::string name = current.generic_string();
        if (!Exists(target / current) && noted.insert(name).second) {
            journal += kNewFolder;
            journal += ' ' + HexLower(name) + '\n';
        }
    }
}

// Undoes one step of an interrupted placing; each may run more than once, should the
// recovery itself be interrupted.
void RollBack(char kind, const std::string& name, const fs::path& root, const fs::path& target) {
    const fs::path placed = target / name;
    switch (kind) {
        case kReplacesFile: {
            const fs::path old = root / "old" / name;
            if (Exists(old)) {
                std::rename(old.c_str(), placed.c_str());
            }
            break;
        }
        case kNewFile:
            // Still staged: it never moved in, and whatever stands there is not ours.
            if (!Exists(root / "new" / name)) {
                ::unlink(placed.c_str());
            }
            break;
        case kNewFolder:
            ::rmdir(placed.c_str());  // only when empty again
            break;
        default:
            break;
    }
}

bool RollBackJournal(const fs::path& root, const fs::path& target) {
    std::ifstream in(root / kJournalName, std::ios::binary);
    if (!in) {
        return false;
    }
    std::vector<std::pair<char, std::string>> steps;
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() < 3 || line[1] != ' ') {
            continue;
        }
        const auto name = FromHex(std::string_view(line).substr(2));
        // Only names the installer could have written: nothing outside target is touched.
        if (name && CleanEntryName(*name) == *name) {
            steps.emplace_back(line[0], *name);
        }
    }
    for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
        RollBack(step->first, step->second, root, target);
    }
    return true;
}

}  // namespace

bool WriteInstallJournal(const fs::path& stagingRoot, const fs::path& target,
                         const std::vector<StagedItem>& items) {
    std::string journal;
    std::set<std::string> folders;
    for (const StagedItem& item : items) {
        const fs::path relative(item.name);
        if (item.directory) {
            NoteMissingFolders(target, relative, folders, journal);
            continue;
        }
        NoteMissingFolders(target, relative.parent_path(), folders, journal);
        journal += Exists(target / relative) ? kReplacesFile : kNewFile;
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
        const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        // An installer still at work holds the folder's lock: leave it be.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            continue;
        }
        if (RollBackJournal(root, target)) {
            ++recovery.rolledBack;
        }
        fs::remove_all(root, error);
        if (!error) {
            ++recovery.removed;
        }
        ::close(fd);
    }
    return recovery;
}

}  // namespace kelvarin
