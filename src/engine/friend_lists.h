#pragma once

#include <string>
#include <string_view>

namespace kelvarin {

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
