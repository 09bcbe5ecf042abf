#pragma once

#include <string>

namespace kelvarin::testing {

// Whether text is prefix, then between minDigits and maxDigits decimal digits, then suffix:
// for request forms that carry a random or time-dependent number.
inline bool DigitsBetween(const std::string& text, const std::string& prefix,
                          const std::string& suffix, size_t minDigits, size_t maxDigits) {
    if (text.size() < prefix.size() + suffix.size() || text.rfind(prefix, 0) != 0 ||
        text.compare(text.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return false;
    }
    const std::string middle =
        text.substr(prefix.size(), text.size() - prefix.size() - suffix.size());
    return middle.size() >= minDigits && middle.size() <= maxDigits &&
           middle.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace kelvarin::testing
