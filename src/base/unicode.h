#pragma once

#include <string>
#include <string_view>

namespace kelvarin {

// Text inside the program is UTF-8. These convert to and from UTF-16 code units for the few
// places that count in them (the JavaScript-style escape, UTF-16LE files). Invalid UTF-8
// sequences become U+FFFD; unpaired surrogates become U+FFFD on the way back.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

bool IsValidUtf8(std::string_view bytes);

// Number of characters (code points) in valid UTF-8 text.
size_t Utf8Length(std::string_view utf8);

// Text from outside made safe to show on one line: every control character (C0 with line
// feed, carriage return, tab and escape, DEL, C1) and every invalid UTF-8 sequence becomes
// U+FFFD. A line feed or escape sequence in a player's name could otherwise forge log lines
// or drive the terminal; the replacement character, unlike a space, shows that the text held
// something that was taken out.
std::string ReplaceControlCharacters(std::string_view utf8);

}  // namespace kelvarin
