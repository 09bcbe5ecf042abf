#pragma once

#include <cstdio>
#include <ostream>
#include <string_view>

namespace kelvarin::testing {

// A text of a parametrised test's case as ctest's name shows it: in single quotes, control
// characters written as \xNN, cut after `width` bytes (at a character's start). The quotes
// matter beyond looks: a name that ended in a backslash would escape the separator of the
// list that test discovery builds and merge the following tests into one; a line feed would
// split a name.
inline void PrintCaseText(std::string_view text, std::ostream* out, size_t width = 48) {
    const bool cut = text.size() > width;
    if (cut) {
        while (width > 0 && (static_cast<unsigned char>(text[width]) & 0xC0) == 0x80) {
            --width;
        }
        text = text.substr(0, width);
    }
    *out << '\'';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            *out << escaped;
        } else {
            *out << c;
        }
    }
    *out << (cut ? "'..." : "'");
}

}  // namespace kelvarin::testing
