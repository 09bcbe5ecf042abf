#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kelvarin {

// Appends the accounts that have a settings file in `folder`, in ascending text order, each
// once: the name of every "*.dat" file up to its first dot, when that name begins with a
// number other than 0 ("123.bak.dat" lists as "123", "0123.dat" as "0123"; "appconfig.dat"
// and "0.dat" are not listed).
void EnumerateAccounts(const std::filesystem::path& folder, std::vector<std::string>& list);

}  // namespace kelvarin
