#pragma once

#include <filesystem>

namespace kelvarin {

// Whether an update can be put in place in folder: the installer creates its staging folder
// there and renames files inside it, so the folder itself must be writable by this user. A
// program installed by the system's package manager sits in a folder only root may change;
// such a program is updated by a new package instead.
bool CanInstallInto(const std::filesystem::path& folder);

}  // namespace kelvarin
