#include "update/install_target.h"

#include <unistd.h>

#include <system_error>

namespace kelvarin {

bool CanInstallInto(const std::filesystem::path& folder) {
    std::error_code error;
    if (folder.empty() || !std::filesystem::is_directory(folder, error)) {
        return false;
    }
    // access() also answers for read-only mounts, which the permission bits do not show.
    return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

}  // namespace kelvarin
