#pragma once

#include <json/value.h>

#include <string_view>

namespace kelvarin {

// Parses one JSON document. Every JSON text the program reads goes through here: jsoncpp
// throws instead of failing on some inputs (nesting past its depth limit among them), and a
// file or an answer that cannot be read must never end the program. False when the text is
// not JSON; root is then undefined.
bool ParseJsonText(std::string_view text, Json::Value& root);

}  // namespace kelvarin
