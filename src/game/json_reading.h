#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace kelvarin {

// How the game's JSON values are read into the records. None of them throws: a member that
// is missing or of an unexpected kind reads as 0, false or the empty text.

// The member `key` of an object; the null value when value is no object or has no such
// member (jsoncpp's own operator[] asserts on non-objects).
const Json::Value& Member(const Json::Value& value, std::string_view key);

// Integer reading: an integer unchanged (held to the 32-bit range), a real truncated toward
// zero, a boolean as 1 or 0, everything else 0.
std::int32_t ReadInt(const Json::Value& value);

// value held to the 32-bit range (derived figures such as minutes and earnings).
std::int32_t ClampToInt32(std::int64_t value);

// Truth reading: a number when non-zero, a boolean itself, a text when not empty, an array
// or object when it has members; null is false.
bool ReadTruth(const Json::Value& value);

// Text reading: a JSON text converted from the legacy code page to UTF-8; any other kind
// gives the empty text. Texts from the game end up in rows, log lines and settings, so their
// control characters are replaced (ReplaceControlCharacters) here, once for every reader.
std::string ReadText(const Json::Value& value);

// Text reading for nicks that the game may send as UTF-8: taken as UTF-8 when the bytes are
// valid, non-empty UTF-8, converted from the legacy code page otherwise.
std::string ReadNameText(const Json::Value& value);

// The raw bytes of a JSON text (legacy code page), or empty for any other kind.
std::string_view RawText(const Json::Value& value);

// The leading decimal number of a text: white space skipped, an optional sign, digits up to
// the first other character, held to the 32-bit range; 0 when there is no number.
std::int32_t DecimalTextToInt(std::string_view text);

// Decimal-text reading: DecimalTextToInt of a JSON text, 0 for any other kind.
std::int32_t ReadDecimalText(const Json::Value& value);

// The name of the member an iterator stands on (the index as text for an array element).
std::string_view MemberName(const Json::Value::const_iterator& it, std::string& scratch);

}  // namespace kelvarin
