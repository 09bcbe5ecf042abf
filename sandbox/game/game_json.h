#pragma once

#include <json/value.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvarin::sandbox {

// How one text of an answer travels. The game's answers mix all three.
enum class TextForm {
    Legacy,   // the legacy code page's bytes (GBK)
    Escaped,  // \uXXXX escapes for everything beyond ASCII
    Utf8,     // raw UTF-8 bytes
};

// Chooses the form of a text by where it stands: the member names from the root down to the
// text ("[]" for an array element).
using TextPolicy = std::function<TextForm(const std::vector<std::string>& path)>;

// Writes a value (texts held as UTF-8) as compact JSON in the game's conventions. Member
// names are ASCII in every answer and written as they are. Object members come out in byte
// order of their names.
std::string WriteGameJson(const Json::Value& value, const TextPolicy& policy);

// A JSON string literal (with its quotes) of a UTF-8 text in the given form.
std::string QuoteText(std::string_view utf8, TextForm form);

}  // namespace kelvarin::sandbox
