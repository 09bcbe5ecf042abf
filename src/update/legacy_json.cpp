#include "update/legacy_json.h"

#include <cstdint>
#include <optional>

#include "transport/codepage.h"

namespace kelvarin {

namespace {

// The four hexadecimal digits after "\u" at text[at], or nothing when they are not there.
std::optional<std::uint32_t> ReadHex4(std::string_view text, size_t at) {
    if (at + 4 > text.size()) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (size_t i = at; i < at + 4; ++i) {
        const char c = text[i];
        std::uint32_t digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<std::uint32_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<std::uint32_t>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<std::uint32_t>(c - 'A' + 10);
        } else {
            return std::nullopt;
        }
        value = value * 16 + digit;
    }
    return value;
}

// Encodes one code point in one to four bytes, six payload bits in each trailing byte: 0x20AC
// becomes E2 82 AC. Neither surrogates nor the upper limit are checked here; the caller deals with
// surrogates first.
void AppendUtf8(std::uint32_t codePoint, std::string& out) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

bool IsHighSurrogate(std::uint32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(std::uint32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Legacy bytes put back into a JSON string: a trail byte that happens to be a backslash or a
// quote must not start an escape or end the string.
void AppendAsJsonStringBytes(std::string_view legacy, std::string& out) {
    for (const char c : legacy) {
        // In code pages such as Shift-JIS the second byte of a character can be 0x5C, the
        // backslash; the parser drops the one added here and gets the original two bytes back.
        if (c == '\\' || c == '"') {
            out += '\\';
        }
        out += c;
    }
}

}  // namespace

std::string UnicodeEscapesToLegacy(std::string_view json) {
    std::string out;
    out.reserve(json.size());
    size_t i = 0;
    while (i < json.size()) {
        const char c = json[i];
        // A backslash that is the last byte has nothing to escape and is copied like any other
        // character.
        if (c != '\\' || i + 1 >= json.size()) {
            out += c;
            ++i;
            continue;
        }
        if (json[i + 1] != 'u') {
            // Any other escape, "\\" included, is copied whole so that its second character
            // is never mistaken for the start of another escape.
            out.append(json.substr(i, 2));
            i += 2;
            continue;
        }
        const std::optional<std::uint32_t> unit = ReadHex4(json, i + 2);
        if (!unit || *unit < 0x20 || *unit == '"' || *unit == '\\') {
            out.append(json.substr(i, 2));
            i += 2;
            continue;
        }
        size_t consumed = 6;
        std::uint32_t codePoint = *unit;
        if (IsHighSurrogate(*unit)) {
            std::optional<std::uint32_t> low;
            if (i + 7 < json.size() && json[i + 6] == '\\' && json[i + 7] == 'u') {
                low = ReadHex4(json, i + 8);
            }
            if (low && IsLowSurrogate(*low)) {
                // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600. Both escapes, twelve characters, are then consumed.
                codePoint = 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00);
                consumed = 12;
            } else {
                // Only the six characters of the lone half are consumed, so an escape right after
                // it is still decoded on its own.
                codePoint = 0;
            }
        } else if (IsLowSurrogate(*unit)) {
            codePoint = 0;
        }
        if (codePoint == 0) {
            out += '?';
        } else {
            std::string utf8;
            AppendUtf8(codePoint, utf8);
            AppendAsJsonStringBytes(WideToAnsi(utf8), out);
        }
        i += consumed;
    }
    return out;
}

}  // namespace kelvarin
