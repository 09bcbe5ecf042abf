#pragma once

#include <string>
#include <string_view>

namespace kelvarin::sandbox {

// The 16 raw bytes of the MD5 of data.
std::string Md5(std::string_view data);

// Bytes as hexadecimal digits, upper case.
std::string HexUpper(std::string_view bytes);

}  // namespace kelvarin::sandbox
