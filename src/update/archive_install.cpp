/*
 * Installs a ZIP archive into a folder in two phases, so that a failure leaves the folder as it
 * was. InstallArchive opens the archive, has StageEntries write its entries to "new" inside a
 * StagingFolder, then records the plan in a journal and lets PlaceStagedItems move the files into
 * target, with replaced ones going to "old". The journal must be written before the first move and
 * removed before the staging folder goes. StagingFolder's destructor cleans up on whichever path
 * returns, backups included.
 */
#include "update/archive_install.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <optional>
#include <system_error>

#include "update/entry_name.h"
#include "update/file_placement.h"
#include "update/install_journal.h"
#include "update/memory_zip.h"

namespace kelvarin {

namespace fs = std::filesystem;

namespace {

constexpr mode_t kUsualFileMode = 0644;

// A folder of our own inside target, removed with everything in it when done. Inside the
// target rather than in /tmp so that moving files into place is a rename on one file system.
// Its lock tells the start-up recovery of another process that it is still in use.
class StagingFolder {
public:
    explicit StagingFolder(const fs::path& target) {
        std::string pattern = (target / (std::string(kStagingPrefix) + "XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            return;
        }
        lock_ = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // The lock lasts as long as this descriptor stays open. root_ is set once the lock is
        // held, so Ready() stays false after a failure here.
        if (lock_ < 0 || ::flock(lock_, LOCK_EX | LOCK_NB) != 0) {
            std::error_code error;
            fs::remove_all(pattern, error);
            return;
        }
        root_ = pattern;
    }
    ~StagingFolder() {
        // The folder goes before the lock does; released first, the lock would let another
        // process's recovery take the half-deleted folder for an abandoned one.
        if (!root_.empty()) {
            std::error_code error;
            fs::remove_all(root_, error);
        }
        if (lock_ >= 0) {
            ::close(lock_);
        }
    }
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;

    bool Ready() const { return !root_.empty(); }
    const fs::path& Root() const { return root_; }
    fs::path Files() const { return root_ / "new"; }
    fs::path Backup() const { return root_ / "old"; }

private:
    fs::path root_;
    int lock_ = -1;
};

class FileWriter {
public:
    FileWriter(const fs::path& path, mode_t mode) {
        // A name repeated in the archive replaces the earlier copy, as it would in place.
        ::unlink(path.c_str());
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    }
    ~FileWriter() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    bool Write(const char* data, size_t size) {
        // write may take fewer bytes than asked, so the loop goes on from where it stopped: of 100
        // bytes with 60 written, 40 remain.
        while (fd_ >= 0 && size > 0) {
            const ssize_t written = ::write(fd_, data, size);
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                return false;
            }
            data += written;
            size -= static_cast<size_t>(written);
        }
        return fd_ >= 0;
    }

    bool Finish(bool sync) {
        if (fd_ < 0) {
            return false;
        }
        // The descriptor is closed even when fsync fails, and an error reported by close counts as
        // a failure too. Setting fd_ to -1 keeps the destructor from closing it twice.
        const bool synced = !sync || ::fsync(fd_) == 0;
        const bool closed = ::close(fd_) == 0;
        fd_ = -1;
        return synced && closed;
    }

private:
    int fd_ = -1;
};

struct Staging {
    std::vector<StagedItem> items;  // in archive order, each name once
    std::vector<std::string> refused;
    bool anyFile = false;
};

// seen maps a name to its index in items. For "a", "b", "a" the second "a" overwrites slot 0 and
// two items remain; listed twice, it would fail the placing, as the first move already takes the
// staged file away.
void Remember(Staging& staging, std::map<std::string, size_t>& seen, StagedItem item) {
    const auto [where, added] = seen.emplace(item.name, staging.items.size());
    if (added) {
        staging.items.push_back(std::move(item));
    } else {
        staging.items[where->second] = std::move(item);
    }
}

// Writes every acceptable entry below folder. False when an entry cannot be read or
// written, or the archive is damaged or too large.
bool StageEntries(MemoryZip& zip, const fs::path& folder, const ArchiveInstallOptions& options,
                  Staging& staging) {
    std::map<std::string, size_t> seen;
    std::uint64_t total = 0;
    for (std::optional<ZipEntry> entry = zip.First(); entry; entry = zip.Next()) {
        const std::optional<std::string> name = CleanEntryName(entry->name);
        if (!name || !entry->regularFile) {
            staging.refused.push_back(entry->name);
            continue;
        }
        const fs::path path = folder / *name;
        std::error_code error;
        if (entry->directory) {
            fs::create_directories(path, error);
            if (error) {
                return false;
            }
            Remember(staging, seen, {*name, true, false});
            continue;
        }
        // An archive may hold "a/b.dll" without an entry for "a". Such a folder is made here but
        // not put in items; the placing makes it again in target.
        fs::create_directories(path.parent_path(), error);
        if (error) {
            return false;
        }
        FileWriter file(path, entry->permissions ? *entry->permissions : kUsualFileMode);
        const bool written = zip.ReadCurrent([&](const char* data, size_t size) {
            // Bytes are counted as they are unpacked, over all entries, and checked before the
            // write: with a limit of 100, entries of 60 and 50 bytes stop within the second.
            total += size;
            return total <= options.maxTotalBytes && file.Write(data, size);
        });
        if (!written || !file.Finish(options.syncFiles)) {
            return false;
        }
        Remember(staging, seen, {*name, false, entry->permissions.has_value()});
        staging.anyFile = true;
    }
    // The loop ends after the last entry but also on a read error; Error() tells the two apart.
    return !zip.Error();
}

}  // namespace

ArchiveInstallResult InstallArchive(std::string_view zipBytes, const fs::path& target,
                                    const ArchiveInstallOptions& options) {
    ArchiveInstallResult result;
    MemoryZip zip(zipBytes);
    if (!zip.IsOpen()) {
        result.status = ArchiveInstallStatus::NotArchive;
        return result;
    }
    std::error_code error;
    if (!fs::is_directory(target, error)) {
        result.status = ArchiveInstallStatus::Failed;
        return result;
    }
    const StagingFolder staging(target);
    Staging staged;
    std::error_code created;
    if (!staging.Ready() || !fs::create_directory(staging.Files(), created) ||
        !StageEntries(zip, staging.Files(), options, staged)) {
        result.refused = std::move(staged.refused);
        result.status = ArchiveInstallStatus::Failed;
        return result;
    }
    result.refused = std::move(staged.refused);
    // An archive of folders alone ends here, before target gets any of them.
    if (!staged.anyFile) {
        result.status = ArchiveInstallStatus::NothingToInstall;
        return result;
    }
    // From the journal on, a crash leaves a placing that the next start rolls back.
    if (!WriteInstallJournal(staging.Root(), target, staged.items)) {
        result.status = ArchiveInstallStatus::Failed;
        return result;
    }
    const PlacementResult placed = PlaceStagedItems(staging.Files(), staging.Backup(), target,
                                                    staged.items, options.afterEachPlaced);
    // The journal goes whether the placing succeeded or was undone. Left there while the staging
    // folder is deleted, it could make the next start roll back a finished install.
    RemoveInstallJournal(staging.Root());
    if (placed.status == PlacementStatus::LinkOnTheWay) {
        result.status = ArchiveInstallStatus::LinkOnTheWay;
        result.linkOnTheWay = placed.where;
        return result;
    }
    if (placed.status != PlacementStatus::Placed) {
        result.status = ArchiveInstallStatus::Failed;
        return result;
    }
    for (const StagedItem& item : staged.items) {
        if (!item.directory) {
            result.installed.push_back(item.name);
        }
    }
    result.status = ArchiveInstallStatus::Installed;
    return result;
}

}  // namespace kelvarin
