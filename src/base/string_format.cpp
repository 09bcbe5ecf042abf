#include "base/string_format.h"

#include <locale.h>

#include <cstdio>
#include <vector>

namespace kelvarin {

namespace {

// The C locale, made once. Under the desktop program the process's locale is the user's,
// and a user's numeric locale may write "0,5": the texts made here go into URLs, forms and
// the log, where a number is written as the game and the platform read it.
locale_t CLocale() {
    static const locale_t c = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

// Formats in the C locale on this thread for the life of the object.
class CLocaleHere {
public:
    CLocaleHere()
        : previous_(CLocale() != static_cast<locale_t>(nullptr) ? ::uselocale(CLocale())
                                                                : nullptr) {}
    ~CLocaleHere() {
        if (previous_ != static_cast<locale_t>(nullptr)) {
            ::uselocale(previous_);
        }
    }
    CLocaleHere(const CLocaleHere&) = delete;
    CLocaleHere& operator=(const CLocaleHere&) = delete;

private:
    const locale_t previous_;
};

}  // namespace

std::string StringPrintfV(const char* format, va_list args) {
    const CLocaleHere cLocale;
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
