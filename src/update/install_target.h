#pragma once

#include <filesystem>

namespace kelvarin {

// Whether an update can be put in place in folder: the installer creates its staging folder
// there and renames files inside it, so the folder itself must be writable by this user.
//
// A program installed by the system's package manager is updated by a new package, never by
// itself: a build made for a package has self-update off, and a folder under /usr or one the
// package manager lists as its own is never written, whoever runs the program. Root, whom
// the permission bits do not stop, installs only into a folder root owns.
bool CanInstallInto(const std::filesystem::path& folder);

// Whether the package manager lists folder as belonging to a package ("dpkg -S", run
// without a shell); false when it does not or cannot tell.
bool PackageManagerOwns(const std::filesystem::path& folder);

}  // namespace kelvarin
