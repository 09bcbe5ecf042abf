#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kelvarin {

// One entry already written below a staging folder, under its cleaned name.
struct StagedItem {
    std::string name;  // relative, "/" between folders, no "." or ".." steps
    bool directory = false;
    // False when the archive said nothing about permissions: the file then takes over those
    // of the file it replaces.
    bool permissionsGiven = false;
};

enum class PlacementStatus {
    Placed,  // every item is in place
    Failed,  // a step failed: every earlier step was undone
    // A link, or a file where a folder belongs, stands on the way of an item in target:
    // nothing is followed through it, and every earlier step was undone.
    LinkOnTheWay,
};

struct PlacementResult {
    PlacementStatus status = PlacementStatus::Failed;
    std::string where;  // with LinkOnTheWay, the name in target that stopped the placing
};

// Moves every staged item from staging into target, in order. A file that is replaced is
// first moved to backup (a folder on the same file system), so that when any step fails
// every earlier step is undone and target looks as before. Names are followed one folder at
// a time from target, never through a link. When all items are in place the backups are the
// caller's to delete. afterEachPlaced, when given, runs after each item is in place.
PlacementResult PlaceStagedItems(const std::filesystem::path& staging,
                                 const std::filesystem::path& backup,
                                 const std::filesystem::path& target,
                                 const std::vector<StagedItem>& items,
                                 const std::function<void()>& afterEachPlaced = {});

}  // namespace kelvarin
