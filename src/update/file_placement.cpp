#include "update/file_placement.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <system_error>

namespace kelvarin {

namespace fs = std::filesystem;

namespace {

// What was done, so that it can be undone in reverse order.
struct Step {
    enum class Kind { CreatedFolder, MovedAside, PlacedFile } kind;
    fs::path path;      // in target
    fs::path original;  // where the file came from (staging or backup)
};

bool Exists(const fs::path& path, struct stat& status) {
    return ::lstat(path.c_str(), &status) == 0;
}

// Creates the folders of relative below root that are missing. Only real folders may be
// on the way: a file of that name makes the item impossible to place.
bool MakeFolders(const fs::path& root, const fs::path& relative, std::vector<Step>* steps) {
    fs::path current = root;
    for (const fs::path& part : relative) {
        current /= part;
        struct stat status {};
        if (Exists(current, status)) {
            // A link to a folder is the owner's business and is walked through.
            std::error_code error;
            if (!fs::is_directory(current, error)) {
                return false;
            }
            continue;
        }
        if (::mkdir(current.c_str(), 0755) != 0) {
            return false;
        }
        if (steps != nullptr) {
            steps->push_back({Step::Kind::CreatedFolder, current, {}});
        }
    }
    return true;
}

bool PlaceFile(const fs::path& staged, const fs::path& aside, const fs::path& destination,
               bool permissionsGiven, std::vector<Step>& steps) {
    struct stat status {};
    if (Exists(destination, status)) {
        if (S_ISDIR(status.st_mode)) {
            return false;
        }
        if (!permissionsGiven && S_ISREG(status.st_mode)) {
            ::chmod(staged.c_str(), status.st_mode & 0777);
        }
        std::error_code error;
        fs::create_directories(aside.parent_path(), error);
        if (error || std::rename(destination.c_str(), aside.c_str()) != 0) {
            return false;
        }
        steps.push_back({Step::Kind::MovedAside, destination, aside});
    }
    if (std::rename(staged.c_str(), destination.c_str()) != 0) {
        return false;
    }
    steps.push_back({Step::Kind::PlacedFile, destination, staged});
    return true;
}

void Undo(const std::vector<Step>& steps) {
    for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
        switch (step->kind) {
            case Step::Kind::PlacedFile:
                std::rename(step->path.c_str(), step->original.c_str());
                break;
            case Step::Kind::MovedAside:
                std::rename(step->original.c_str(), step->path.c_str());
                break;
            case Step::Kind::CreatedFolder:
                ::rmdir(step->path.c_str());
                break;
        }
    }
}

}  // namespace

bool PlaceStagedItems(const fs::path& staging, const fs::path& backup, const fs::path& target,
                      const std::vector<StagedItem>& items,
                      const std::function<void()>& afterEachPlaced) {
    std::vector<Step> steps;
    for (const StagedItem& item : items) {
        const fs::path relative(item.name);
        bool placed = false;
        if (item.directory) {
            placed = MakeFolders(target, relative, &steps);
        } else {
            placed = MakeFolders(target, relative.parent_path(), &steps) &&
                     PlaceFile(staging / relative, backup / relative, target / relative,
                               item.permissionsGiven, steps);
        }
        if (!placed) {
            Undo(steps);
            return false;
        }
        if (afterEachPlaced) {
            afterEachPlaced();
        }
    }
    return true;
}

}  // namespace kelvarin
