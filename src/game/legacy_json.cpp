#include "game/legacy_json.h"

#include <algorithm>

#include "base/hex.h"
#include "base/json_parse.h"
#include "transport/codepage.h"

namespace kelvarin {

namespace {

// The code unit of "\uXXXX" at json[pos] (pos at the backslash), or -1 when it is no such
// escape.
int EscapedUnit(std::string_view json, size_t pos) {
    if (pos + 6 > json.size() || json[pos + 1] != 'u') {
        return -1;
    }
    int unit = 0;
    for (size_t i = pos + 2; i < pos + 6; ++i) {
        const int digit = HexDigitValue(json[i]);
        if (digit < 0) {
            return -1;
        }
        unit = unit * 16 + digit;
    }
    return unit;
}

void AppendUtf8(std::string& out, int unit) {
    if (unit < 0x80) {
        out += static_cast<char>(unit);
    } else if (unit < 0x800) {
        out += static_cast<char>(0xC0 | (unit >> 6));
        out += static_cast<char>(0x80 | (unit & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (unit >> 12));
        out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (unit & 0x3F));
    }
}

// Legacy bytes put back into a JSON text: a byte that would end the text or start an escape
// (a trail byte of a double-byte character can be 0x5C) is escaped itself.
void AppendAsJsonText(std::string& out, std::string_view legacy) {
    for (const char c : legacy) {
        if (c == '\\' || c == '"') {
            out += '\\';
        }
        out += c;
    }
}

// Consecutive escapes are converted in one go: one code-page conversion per run instead of
// one per character.
class EscapeRun {
public:
    explicit EscapeRun(std::string& out) : out_(out) {}
    void Add(int unit) { AppendUtf8(utf8_, unit); }
    void Flush() {
        if (!utf8_.empty()) {
            AppendAsJsonText(out_, WideToAnsi(utf8_));
            utf8_.clear();
        }
    }

private:
    std::string& out_;
    std::string utf8_;
};

bool IsKeptEscape(int unit) {
    return unit < 0x20 || unit == '"' || unit == '\\';
}

bool IsSurrogate(int unit) {
    return unit >= 0xD800 && unit <= 0xDFFF;
}

bool IsAscii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool RewriteEscapesToLegacy(std::string_view json, std::string& out) {
    if (json.find("\\u") == std::string_view::npos) {
        return false;
    }
    out.clear();
    out.reserve(json.size());
    EscapeRun run(out);
    bool inText = false;
    size_t pos = 0;
    while (pos < json.size()) {
        if (!inText) {
            const size_t quote = json.find('"', pos);
            const size_t stop = quote == std::string_view::npos ? json.size() : quote + 1;
            out.append(json.substr(pos, stop - pos));
            pos = stop;
            inText = quote != std::string_view::npos;
            continue;
        }
        size_t stop = pos;
        while (stop < json.size() && json[stop] != '"' && json[stop] != '\\') {
            ++stop;
        }
        if (stop != pos) {
            run.Flush();
            out.append(json.substr(pos, stop - pos));
            pos = stop;
            continue;
        }
        if (json[pos] == '"') {
            run.Flush();
            out += '"';
            ++pos;
            inText = false;
            continue;
        }
        const int unit = EscapedUnit(json, pos);
        if (unit < 0 || IsKeptEscape(unit)) {
            // Another escape (or a malformed one, left for the parser to refuse): copied with
            // the character it protects so that an escaped quote cannot end the text here.
            run.Flush();
            const size_t length = unit < 0 ? std::min<size_t>(2, json.size() - pos) : 6;
            out.append(json.substr(pos, length));
            pos += length;
            continue;
        }
        if (IsSurrogate(unit)) {
            run.Flush();
            out += '?';
        } else {
            run.Add(unit);
        }
        pos += 6;
    }
    run.Flush();
    return true;
}

bool ParseLegacyJson(std::string_view bytes, Json::Value& root) {
    std::string rewritten;
    if (RewriteEscapesToLegacy(bytes, rewritten)) {
        return ParseJsonText(rewritten, root);
    }
    return ParseJsonText(bytes, root);
}

std::string LegacyToUtf8(std::string_view legacy) {
    if (IsAscii(legacy)) {
        return std::string(legacy);
    }
    return AnsiToWide(legacy);
}

}  // namespace kelvarin
