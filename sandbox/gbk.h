#pragma once

#include <string>
#include <string_view>

namespace kelvarin::sandbox {

// The platform's services speak the legacy Chinese code page on the wire. Characters that
// the target cannot represent (and malformed input) become "?", one per character.
std::string Utf8ToGbk(std::string_view utf8);
std::string GbkToUtf8(std::string_view gbk);

}  // namespace kelvarin::sandbox
