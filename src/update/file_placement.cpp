/*
 * Moves staged files into the target folder by renames and logs what was done, so that a failure
 * can be taken back. PlaceStagedItems opens the three folders once and hands their descriptors to
 * Placing, which walks to an item from there without following links. For a file, MakeFolders
 * comes first and PlaceFile after it; both add to steps_ once a change has succeeded. The first
 * failure runs Undo, which reads steps_ backwards.
 */
#include "update/file_placement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "update/folder_beneath.h"

namespace kelvarin {

namespace fs = std::filesystem;

namespace {

// What was done, so that it can be undone in reverse order. Names are relative: each undo
// walks to them again from its folder, as every step does.
struct Step {
    enum class Kind { CreatedFolder, MovedAside, PlacedFile } kind;
    std::string name;
};

// The descriptors are borrowed: PlaceStagedItems owns them and must keep them open while this
// object is used. result_ refers to the caller's result, which Check fills in.
class Placing {
public:
    Placing(int staging, int backup, int target, PlacementResult& result)
        : staging_(staging), backup_(backup), target_(target), result_(result) {}

    bool MakeFolders(const std::string& relative) {
        FolderWalk walk = OpenFolderBeneath(target_, relative, true);
        // Logged before the walk is checked, so that folders made by a walk that stopped half-way
        // are undone as well.
        for (std::string& made : walk.made) {
            steps_.push_back({Step::Kind::CreatedFolder, std::move(made)});
        }
        return Check(walk);
    }

    bool PlaceFile(const StagedItem& item) {
        const auto [folder, base] = SplitLastStep(item.name);
        FolderWalk into = OpenFolderBeneath(target_, folder);
        FolderWalk from = OpenFolderBeneath(staging_, folder);
        if (!Check(into) || !Check(from)) {
            return false;
        }
        const unsigned present = EntryType(into.folder.Get(), base);
        // A file does not replace a folder. A link at the file's own name is moved aside itself,
        // as renameat does not follow it.
        if (present == S_IFDIR) {
            return false;
        }
        if (present != 0) {
            struct stat status {};
            // The staged file takes over the old permissions before it moves, so it does not
            // appear in target with others. The mask leaves out the set-id and sticky bits: 04755
            // becomes 0755.
            if (!item.permissionsGiven && present == S_IFREG &&
                ::fstatat(into.folder.Get(), base.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
                ::fchmodat(from.folder.Get(), base.c_str(), status.st_mode & 0777, 0);
            }
            // The backup repeats the folder path, so "a/x" and "b/x" do not collide.
            FolderWalk aside = OpenFolderBeneath(backup_, folder, true);
            if (!aside.folder.Valid() || ::renameat(into.folder.Get(), base.c_str(),
                                                    aside.folder.Get(), base.c_str()) != 0) {
                return false;
            }
            // Logged before the new file moves in: if that rename fails, Undo still finds the old
            // file to bring back.
            steps_.push_back({Step::Kind::MovedAside, item.name});
        }
        if (::renameat(from.folder.Get(), base.c_str(), into.folder.Get(), base.c_str()) != 0) {
            return false;
        }
        steps_.push_back({Step::Kind::PlacedFile, item.name});
        return true;
    }

    void Undo() {
        // A replaced file logs MovedAside, then PlacedFile, so going backwards the new file leaves
        // before the old one returns. A created folder comes after its contents, as AT_REMOVEDIR
        // removes empty folders only.
        for (auto step = steps_.rbegin(); step != steps_.rend(); ++step) {
            const auto [folder, base] = SplitLastStep(step->name);
            const FolderWalk inTarget = OpenFolderBeneath(target_, folder);
            if (!inTarget.folder.Valid()) {
                // A step whose folder cannot be reached is passed over, so that the rest are still
                // tried.
                continue;
            }
            const int from = inTarget.folder.Get();
            switch (step->kind) {
                case Step::Kind::PlacedFile: {
                    const FolderWalk back = OpenFolderBeneath(staging_, folder);
                    if (back.folder.Valid()) {
                        ::renameat(from, base.c_str(), back.folder.Get(), base.c_str());
                    }
                    break;
                }
                case Step::Kind::MovedAside: {
                    const FolderWalk aside = OpenFolderBeneath(backup_, folder);
                    if (aside.folder.Valid()) {
                        ::renameat(aside.folder.Get(), base.c_str(), from, base.c_str());
                    }
                    break;
                }
                case Step::Kind::CreatedFolder:
                    ::unlinkat(from, base.c_str(), AT_REMOVEDIR);
                    break;
            }
        }
    }

private:
    // Notes a link or file standing where a folder of target belongs.
    bool Check(const FolderWalk& walk) {
        if (walk.stop == WalkStop::Link || walk.stop == WalkStop::NotFolder) {
            result_.status = PlacementStatus::LinkOnTheWay;
            result_.where = walk.where;
        }
        return walk.stop == WalkStop::None;
    }

    int staging_;
    int backup_;
    int target_;
    PlacementResult& result_;
    std::vector<Step> steps_;
};

UniqueFd OpenFolder(const fs::path& path, bool make) {
    if (make) {
        ::mkdir(path.c_str(), 0700);
    }
    return UniqueFd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

}  // namespace

PlacementResult PlaceStagedItems(const fs::path& staging, const fs::path& backup,
                                 const fs::path& target, const std::vector<StagedItem>& items,
                                 const std::function<void()>& afterEachPlaced) {
    PlacementResult result;
    const UniqueFd stagingFolder = OpenFolder(staging, false);
    const UniqueFd backupFolder = OpenFolder(backup, true);
    // The program's folder itself may be reached through a link its owner made.
    const UniqueFd targetFolder(::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!stagingFolder.Valid() || !backupFolder.Valid() || !targetFolder.Valid()) {
        return result;
    }
    Placing placing(stagingFolder.Get(), backupFolder.Get(), targetFolder.Get(), result);
    for (const StagedItem& item : items) {
        // Parent folders are made even without entries of their own. A file at the top gives an
        // empty name, for which the walk stays at target.
        const bool placed = item.directory ? placing.MakeFolders(item.name)
                                           : placing.MakeFolders(SplitLastStep(item.name).first) &&
                                                 placing.PlaceFile(item);
        if (!placed) {
            placing.Undo();
            return result;
        }
        if (afterEachPlaced) {
            afterEachPlaced();
        }
    }
    result.status = PlacementStatus::Placed;
    return result;
}

}  // namespace kelvarin
