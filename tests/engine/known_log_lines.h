#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelvarin::test {

// Whether text is format filled in: %s stands for any text, %d for a whole number, %02d for
// one of at least two digits.
bool FillsFormat(std::string_view format, std::string_view text);

// Every format the engine may log, as it is written in the engine's code.
const std::vector<std::string>& KnownLogFormats();

// Texts the engine puts into a %s of a known format; they are no lines of their own.
const std::vector<std::string>& KnownLogFillIns();

// Whether the line is one of the known formats filled in.
bool IsKnownLine(const std::string& line);

}  // namespace kelvarin::test
