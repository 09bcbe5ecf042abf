/*
 * Moves settings between a JSON value and the bytes on disk. Writing serializes to UTF-8, encodes
 * to UTF-16LE, checks the size and then replaces the file; reading runs the same steps backwards
 * under the same size limit.
 */
#include "settings/json_file.h"

#include <json/writer.h>

#include "base/atomic_file.h"
#include "base/json_parse.h"
#include "base/small_file.h"
#include "base/unicode.h"

namespace kelvarin {

std::string SerializeSettingsJson(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value) + "\n";
}

std::string EncodeSettingsText(std::string_view utf8) {
    const std::u16string units = Utf8ToUtf16(utf8);
    std::string bytes;
    bytes.reserve(units.size() * 2);
    for (const char16_t unit : units) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

std::string DecodeSettingsText(std::string_view utf16le) {
    std::u16string units;
    units.reserve(utf16le.size() / 2);
    // Comparing i + 1 drops an odd last byte (5 bytes give units at 0 and 2) and cannot wrap on
    // empty input, as size() - 1 would.
    for (std::size_t i = 0; i + 1 < utf16le.size(); i += 2) {
        // Without the unsigned cast, a byte such as 0xE9 could be sign-extended and spoil the high
        // half of the unit.
        const auto low = static_cast<unsigned char>(utf16le[i]);
        const auto high = static_cast<unsigned char>(utf16le[i + 1]);
        units.push_back(static_cast<char16_t>(low | (high << 8)));
    }
    std::u16string_view text(units);
    if (!text.empty() && text.front() == u'\uFEFF') {
        text.remove_prefix(1);
    }
    return Utf16ToUtf8(text);
}

std::optional<Json::Value> ReadJsonFile(const std::filesystem::path& path) {
    const std::optional<std::string> bytes = ReadSmallFile(path, kMaxSettingsFileBytes);
    if (!bytes || bytes->empty()) {
        return std::nullopt;
    }
    Json::Value value;
    if (!ParseJsonText(DecodeSettingsText(*bytes), value)) {
        return std::nullopt;
    }
    return value;
}

bool WriteJsonFile(const std::filesystem::path& path, const Json::Value& value) {
    // The limit applies to encoded bytes, two per code unit: 524288 units just fit.
    const std::string bytes = EncodeSettingsText(SerializeSettingsJson(value));
    // A file the reader would refuse counts as lost at the next start, and the save after
    // that would write defaults over it: better to keep the old file.
    if (bytes.size() > kMaxSettingsFileBytes) {
        return false;
    }
    return WriteFileAtomically(path, bytes);
}

}  // namespace kelvarin
