#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelvarin {

// The cache-busting fraction of the "r=%.8f" query values: the product of two draws of a
// 15-bit generator reseeded from the millisecond clock, times 1e-9. In [0, 1.0737).
double RandomFraction();

// The JavaScript escape() form used for free text sent to the game: walks UTF-16 code
// units; 0x2F..0x80 stay, the rest become %XX (up to 0xFF) or %uXXXX.
std::string PercentEncode(std::string_view utf8);

// Percent-encoding of a value put into a URL query (RFC 3986 unreserved characters stay,
// every other UTF-8 byte becomes %XX), so outside text can never add a parameter or change
// the path. A numeric account or an ASCII captcha answer is unchanged by it.
std::string UrlEncodeComponent(std::string_view text);

std::string JoinIntegers(const std::vector<std::int32_t>& values, std::string_view separator);
std::string IntegerToText(std::int32_t value);

}  // namespace kelvarin
