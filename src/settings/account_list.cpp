#include "settings/account_list.h"

#include <algorithm>
#include <string_view>
#include <system_error>

#include "base/unicode.h"

namespace kelvarin {

namespace {

// Whether the leading digits of `name` make a number other than 0.
bool StartsWithNonZeroNumber(std::string_view name) {
    for (const char c : name) {
        if (c < '0' || c > '9') {
            return false;
        }
        if (c != '0') {
            return true;
        }
    }
    return false;
}

}  // namespace

void EnumerateAccounts(const std::filesystem::path& folder, std::vector<std::string>& list) {
    constexpr std::string_view kExtension = ".dat";
    std::vector<std::string> found;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        std::error_code ignored;
        if (it->is_directory(ignored)) {
            continue;
        }
        const std::string file = it->path().filename().string();
        if (file.size() <= kExtension.size() || !file.ends_with(kExtension) || !IsValidUtf8(file)) {
            continue;
        }
        std::string name = file.substr(0, file.find('.'));
        if (StartsWithNonZeroNumber(name)) {
            found.push_back(std::move(name));
        }
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    list.insert(list.end(), found.begin(), found.end());
}

}  // namespace kelvarin
