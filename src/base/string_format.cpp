#include "base/string_format.h"

#include <cstdio>
#include <vector>

namespace kelvarin {

std::string StringPrintfV(const char* format, va_list args) {
    char small[256];
    va_list copy;
    va_copy(copy, args);
    const int needed = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (needed < 0) {
        return {};
    }
    const auto length = static_cast<size_t>(needed);
    if (length < sizeof small) {
        return std::string(small, length);
    }
    std::vector<char> large(length + 1);
    std::vsnprintf(large.data(), large.size(), format, args);
    return std::string(large.data(), length);
}

std::string StringPrintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string result = StringPrintfV(format, args);
    va_end(args);
    return result;
}

}  // namespace kelvarin
