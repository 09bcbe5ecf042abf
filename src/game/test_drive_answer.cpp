#include "game/test_drive_answer.h"

#include <tinyxml2.h>

#include <charconv>
#include <cstdint>

namespace kelvarin {

namespace {

// A code counts only when it is a whole decimal number: "0x", " 0" or "0abc" must not pass
// for success the way a lenient number reader would take them.
bool IsZeroCode(const char* text) {
    if (text == nullptr) {
        return false;
    }
    const std::string_view code(text);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(code.data(), code.data() + code.size(), value);
    return !code.empty() && error == std::errc{} && end == code.data() + code.size() && value == 0;
}

}  // namespace

TestDriveAnswer ReadTestDriveAnswer(std::string_view xml) {
    TestDriveAnswer answer;
    tinyxml2::XMLDocument document;
    // The reader looks at the first byte before it looks at the length.
    if (xml.empty() || document.Parse(xml.data(), xml.size()) != tinyxml2::XML_SUCCESS) {
        return answer;
    }
    const tinyxml2::XMLElement* root = document.FirstChildElement("QQHOME");
    if (root == nullptr) {
        return answer;
    }
    answer.accepted = IsZeroCode(root->Attribute("code"));
    if (const char* message = root->Attribute("message")) {
        answer.message = message;
    }
    return answer;
}

}  // namespace kelvarin
