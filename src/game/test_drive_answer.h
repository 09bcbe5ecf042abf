#pragma once

#include <string>
#include <string_view>

namespace kelvarin {

// What the test-drive script's XML answer says: the game took the card, or refused with a
// message of its own (UTF-8, empty when the answer carries none).
struct TestDriveAnswer {
    bool accepted = false;
    std::string message;
};

// Reads the answer of UsePropCgi. Only a top-level QQHOME element whose "code" is exactly a
// decimal 0 counts as accepted; an empty answer, one that is no XML, one without QQHOME and a
// code that is missing, not a number, out of range or not 0 are refusals.
TestDriveAnswer ReadTestDriveAnswer(std::string_view xml);

}  // namespace kelvarin
