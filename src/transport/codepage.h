#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kelvarin {

// The legacy code page that stands in for the thread ANSI code page: one for the whole
// process, GBK by default, changed by KELVARIN_CODEPAGE or SetLegacyCodePage (an iconv name).
// Returns false (and keeps the old one) when iconv does not know the name.
bool SetLegacyCodePage(const std::string& name);
std::string LegacyCodePage();
// Grows with every change of the code page, so that a thread's converters notice a change
// without taking the lock or copying the name.
std::uint64_t CodePageGeneration();

// UTF-8 text to legacy bytes; a character the code page cannot hold becomes "?".
std::string WideToAnsi(std::string_view utf8);
// Legacy bytes to UTF-8 text; bytes that do not decode become "?".
std::string AnsiToWide(std::string_view legacy);
// The XML answers' conversion: UTF-8 in, legacy bytes out (invalid UTF-8 becomes "?").
std::string Utf8ToAnsi(std::string_view utf8);

// Conversion between any two iconv encodings with "?" for every unconvertible character.
std::string ConvertEncoding(std::string_view input, const char* from, const char* to);

}  // namespace kelvarin
