#pragma once

#include <json/value.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kelvarin {

// Settings files hold one JSON object as compact text on a single line, keys in byte order,
// followed by a line feed, stored as UTF-16 little-endian code units without a byte-order
// mark. Inside the program the text is UTF-8, so no character is lost on the way.

// No real settings file comes anywhere near this; anything larger is not read at all.
inline constexpr std::size_t kMaxSettingsFileBytes = 1024 * 1024;

// The compact one-line JSON text of `value` with its line feed, in UTF-8.
std::string SerializeSettingsJson(const Json::Value& value);

// UTF-8 text to the file's bytes (UTF-16LE) and back. An odd trailing byte is ignored and a
// leading byte-order mark is skipped when decoding.
std::string EncodeSettingsText(std::string_view utf8);
std::string DecodeSettingsText(std::string_view utf16le);

// Reads and parses a settings file. Empty when the file is missing, empty, not a regular
// file, larger than kMaxSettingsFileBytes, or does not parse.
std::optional<Json::Value> ReadJsonFile(const std::filesystem::path& path);

// Writes `value` in the settings format, replacing the file atomically; the old file stays
// as it was when this fails. A value whose file would be larger than kMaxSettingsFileBytes
// is not written: whatever is saved can be read back.
bool WriteJsonFile(const std::filesystem::path& path, const Json::Value& value);

}  // namespace kelvarin
