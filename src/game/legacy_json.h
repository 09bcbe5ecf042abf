#pragma once

#include <json/value.h>

#include <string>
#include <string_view>

namespace kelvarin {

// The game's JSON documents are legacy-code-page bytes that may also carry \uXXXX escapes.
// jsoncpp would decode the escapes to UTF-8 and pass the raw bytes through, leaving one text
// in two encodings. So the escapes are turned into legacy bytes first and every text is
// converted to UTF-8 only when it is read (json_reading.h).

// Rewrites each \uXXXX escape inside a JSON text into the legacy bytes of that UTF-16 code
// unit; a unit the code page cannot hold, and each half of a surrogate pair, becomes "?".
// The escapes of '"', '\' and control characters stay as they are, and every other byte is
// copied unchanged. Returns false (out untouched) when there is nothing to rewrite.
bool RewriteEscapesToLegacy(std::string_view json, std::string& out);

// Parses a legacy-code-page JSON document the way every game answer, the configuration file
// and the frame answer are read. False when the bytes are not JSON (root then undefined).
bool ParseLegacyJson(std::string_view bytes, Json::Value& root);

// Legacy bytes to UTF-8 (ASCII passes without a conversion).
std::string LegacyToUtf8(std::string_view legacy);

}  // namespace kelvarin
