#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvarin {

// The game's uids are decimal numbers; twenty digits hold the largest 64-bit one.
inline constexpr std::size_t kLongestGameUid = 20;

// Whether a uid from a game answer may go into a settings list. Anything else is kept out:
// a comma would add entries of its own, and a huge uid would make the account file too large
// to be read back.
inline bool IsGameUid(std::string_view uid) {
    if (uid.empty() || uid.size() > kLongestGameUid) {
        return false;
    }
    for (const char c : uid) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// The settings keep friend lists as uids separated by commas. A uid is listed when the list,
// wrapped in one comma on each side, holds ",uid,"; an empty list holds nobody.
inline bool ListHolds(std::string_view list, std::string_view uid) {
    if (list.empty()) {
        return false;
    }
    std::string wrapped;
    wrapped.reserve(list.size() + 2);
    wrapped.append(",").append(list).append(",");
    std::string needle;
    needle.reserve(uid.size() + 2);
    needle.append(",").append(uid).append(",");
    return wrapped.find(needle) != std::string::npos;
}

}  // namespace kelvarin
