#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "update/file_placement.h"

namespace kelvarin {

// An update is placed from a staging folder inside the program's folder, named with this
// prefix, holding the new files ("new"), the replaced ones ("old") and, while files are being
// moved, a journal. The installer holds an exclusive flock on the staging folder for as long
// as it works in it.
constexpr const char* kStagingPrefix = ".kelvarin-update-";

// Writes the journal of the placing about to start: for each item of items, in order, whether
// it replaces a file of target, is a new file, or needs folders that target lacks. Written as
// the settings files are, before the first file moves. False when it could not be written:
// the placing must not start then.
bool WriteInstallJournal(const std::filesystem::path& stagingRoot,
                         const std::filesystem::path& target, const std::vector<StagedItem>& items);

// Ends the journal once the placing has finished or been undone.
void RemoveInstallJournal(const std::filesystem::path& stagingRoot);

struct InstallRecovery {
    int rolledBack = 0;  // placings that were interrupted and have been undone
    int removed = 0;     // staging folders removed (including those rolled back)
    // One line for each staging folder that could not be rolled back, for standard error.
    std::vector<std::string> problems;
};

// Called at every start, before the version check: a placing that a crash or a kill
// interrupted left target with some new and some old files. Each staging folder with a
// journal is rolled back from its backups, so that the program files are all old again, and
// every staging folder no installer is working in is removed.
//
// Nothing is followed through a link: a link met on the way of a journal's name, or a
// staging folder (or its "old" or "new") that is not a plain folder of this user, stops that
// roll-back before it changes anything, and the staging folder is kept for its owner to look
// at. A journal that is not a small regular file is damage: that staging folder is removed
// without a roll-back. Each case adds a line to problems.
InstallRecovery RecoverInterruptedInstalls(const std::filesystem::path& target);

}  // namespace kelvarin
