#include "game/game_json.h"

#include <cstdint>
#include <cstdio>

#include "gbk.h"

namespace kelvarin::sandbox {
namespace {

void AppendHex4(std::string& out, uint32_t unit) {
    char buffer[8];
    // Six characters and the terminator fit the buffer because the mask limits the number to four
    // digits.
    std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(unit & 0xFFFF));
    out += buffer;
}

// Escapes what JSON demands, byte by byte. A legacy double-byte character whose second byte
// is a backslash comes out as "\\", which a byte-wise reader turns back into the same byte.
void AppendEscapedBytes(std::string& out, std::string_view bytes) {
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (byte < 0x20) {
            AppendHex4(out, byte);
        } else {
            out += c;
        }
    }
}

// Decodes one UTF-8 character at text[i]; malformed input yields U+FFFD for one byte.
uint32_t NextCodePoint(std::string_view text, size_t& i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t length = 1;
    uint32_t code = lead;
    // The lead byte sets the length and gives its low bits to the code. Stray continuation bytes,
    // 0xC0, 0xC1 and anything above 0xF4 fall through to the replacement character.
    if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
    } else if (lead >= 0x80) {
        ++i;
        return 0xFFFD;
    }
    // A character cut off by the end of the text costs one byte, and the bytes left over are
    // examined on their own.
    if (i + length > text.size()) {
        ++i;
        return 0xFFFD;
    }
    for (size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0u) != 0x80u) {
            // Steps over the lead byte only, so a good character after a broken one survives: E4
            // 41 gives U+FFFD and then "A".
            ++i;
            return 0xFFFD;
        }
        // Each continuation byte adds six bits: E4 BD A0 goes from 4 to 0x13D to 0x4F60.
        code = (code << 6) | (next & 0x3Fu);
    }
    i += length;
    return code;
}

void AppendUnicodeEscapes(std::string& out, std::string_view utf8) {
    size_t i = 0;
    while (i < utf8.size()) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte < 0x80) {
            // ASCII stays readable but still needs the escapes for quotes, backslashes and control
            // characters.
            AppendEscapedBytes(out, utf8.substr(i, 1));
            ++i;
            continue;
        }
        const uint32_t code = NextCodePoint(utf8, i);
        if (code > 0xFFFF) {
            const uint32_t value = code - 0x10000;
            AppendHex4(out, 0xD800 + (value >> 10));
            AppendHex4(out, 0xDC00 + (value & 0x3FF));
        } else {
            AppendHex4(out, code);
        }
    }
}

// Keeps only a reference to the policy, so the policy must outlive the writer. WriteGameJson
// ensures this by using the writer within a single call.
class Writer {
public:
    explicit Writer(const TextPolicy& policy) : policy_(policy) {}

    void Write(const Json::Value& value) {
        switch (value.type()) {
            case Json::nullValue:
                out_ += "null";
                break;
            case Json::booleanValue:
                out_ += value.asBool() ? "true" : "false";
                break;
            case Json::intValue:
                out_ += std::to_string(value.asLargestInt());
                break;
            case Json::uintValue:
                out_ += std::to_string(value.asLargestUInt());
                break;
            case Json::realValue: {
                char buffer[32];
                // Seventeen significant digits bring back the same double when read; the longest
                // such text, 24 characters, fits the buffer.
                std::snprintf(buffer, sizeof buffer, "%.17g", value.asDouble());
                out_ += buffer;
                break;
            }
            case Json::stringValue:
                // The path tells the policy where the string sits: a name inside a list called
                // cars arrives as "cars", "[]", "name".
                out_ += QuoteText(value.asString(), policy_(path_));
                break;
            case Json::arrayValue:
                out_ += '[';
                for (Json::ArrayIndex k = 0; k < value.size(); ++k) {
                    if (k > 0) {
                        out_ += ',';
                    }
                    // Elements share one marker instead of their index, so a policy can match them
                    // all alike. Push and pop must stay paired, or later strings would be judged
                    // by a wrong path.
                    path_.push_back("[]");
                    Write(value[k]);
                    path_.pop_back();
                }
                out_ += ']';
                break;
            case Json::objectValue: {
                out_ += '{';
                bool first = true;
                for (auto it = value.begin(); it != value.end(); ++it) {
                    if (!first) {
                        out_ += ',';
                    }
                    first = false;
                    const std::string name = it.name();
                    out_ += '"';
                    // Member names bypass the policy: they are escaped but not converted, so they
                    // keep the bytes they came with.
                    AppendEscapedBytes(out_, name);
                    out_ += "\":";
                    path_.push_back(name);
                    Write(*it);
                    path_.pop_back();
                }
                out_ += '}';
                break;
            }
        }
    }

    // Moves the text out, so call it once, after Write.
    std::string Take() { return std::move(out_); }

private:
    const TextPolicy& policy_;
    std::string out_;
    std::vector<std::string> path_;
};

}  // namespace

std::string QuoteText(std::string_view utf8, TextForm form) {
    std::string out = "\"";
    switch (form) {
        case TextForm::Legacy:
            // Converted first and escaped second, because a GBK character's second byte may itself
            // be a backslash that needs escaping.
            AppendEscapedBytes(out, Utf8ToGbk(utf8));
            break;
        case TextForm::Escaped:
            AppendUnicodeEscapes(out, utf8);
            break;
        case TextForm::Utf8:
            AppendEscapedBytes(out, utf8);
            break;
    }
    out += '"';
    return out;
}

std::string WriteGameJson(const Json::Value& value, const TextPolicy& policy) {
    Writer writer(policy);
    writer.Write(value);
    return writer.Take();
}

}  // namespace kelvarin::sandbox
