#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace kelvarin {

struct ArchiveInstallOptions {
    // Refuse the archive when its entries come to more than this (the fuzz harness keeps it
    // small; a signed package is trusted with any size).
    std::uint64_t maxTotalBytes = std::numeric_limits<std::uint64_t>::max();
    // Flush every file to disk before it is moved into place, so that a crash cannot leave
    // an empty program file behind.
    bool syncFiles = true;
    // Called after each item has been put in place; tests stop an install half-way with it.
    std::function<void()> afterEachPlaced;
};

enum class ArchiveInstallStatus {
    Installed,         // every acceptable entry is in place
    NotArchive,        // the bytes are not a ZIP archive
    NothingToInstall,  // a ZIP archive without a single file that may be written
    Failed,            // an entry could not be read or written, or did not fit: nothing changed
    // A link (or a file) stands where a folder of target should be: nothing is written
    // through it, nothing changed.
    LinkOnTheWay,
};

struct ArchiveInstallResult {
    ArchiveInstallStatus status = ArchiveInstallStatus::Failed;
    std::vector<std::string> installed;  // cleaned names of the files put in place
    std::vector<std::string> refused;    // stored names of the entries left out
    std::string linkOnTheWay;            // with LinkOnTheWay, its name in target
};

// Writes the entries of a ZIP archive held in memory into target (which must exist), all or
// nothing: the entries are first written to a staging folder inside target and moved into
// place only when every one of them was written; if a move fails, the files moved so far
// are put back. Entries with unsafe names, symbolic links and other special files are left
// out and listed. A file keeps the Unix permissions stored in the archive, or those of the
// file it replaces, or gets the usual ones.
ArchiveInstallResult InstallArchive(std::string_view zipBytes, const std::filesystem::path& target,
                                    const ArchiveInstallOptions& options = {});

}  // namespace kelvarin
