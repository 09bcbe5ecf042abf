#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelvarin {

// Where a package entry stored under this name may be written, relative to the program's
// folder, with "/" between folders; nothing when the entry is refused.
//
// A leading drive letter and leading slashes or backslashes are removed and everything up to
// the last "\..\"-style step is dropped (so "C:\dir\..\x.dll" lands as "x.dll"); a name that
// is absolute on this system ("/etc/x") or still holds a ".." step ("../x.dll") is refused.
// Both slash and backslash separate folders; empty and "." steps are left out.
std::optional<std::string> CleanEntryName(std::string_view stored);

}  // namespace kelvarin
