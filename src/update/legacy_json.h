#pragma once

#include <string>
#include <string_view>

namespace kelvarin {

// Rewrites the \uXXXX escapes of a JSON text (legacy code page bytes) into the legacy bytes
// of the characters they stand for, so that after parsing every string is legacy text,
// whether the sender wrote a character raw or escaped. Escapes of the quote, the backslash
// and control characters stay as they are; a character the code page cannot hold becomes
// "?", as does a lone surrogate.
std::string UnicodeEscapesToLegacy(std::string_view json);

}  // namespace kelvarin
