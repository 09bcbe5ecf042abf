#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "game/records.h"

namespace kelvarin {

// Every "/api/" answer is a JSON object whose "mc" is the result code: 0 on success, any
// other value names an error whose text is in the configuration's message table.
struct AnswerEnvelope {
    Json::Value root;
    std::int32_t mc = 0;

    bool ok() const { return mc == 0; }
};

// Parses an answer as the game sent it (legacy bytes with \u escapes). False when the bytes
// are not JSON; a missing, null or non-numeric "mc" reads as 0.
bool ParseAnswer(std::string_view answer, AnswerEnvelope& envelope);

// The result code of a parsed answer (integer reading of "mc").
std::int32_t AnswerCode(const Json::Value& root);

// How a refused answer is reported: the code's text from the table with the code, or the
// busy-server text when the table does not know the code.
std::string AnswerErrorText(std::int32_t code, const MessageByCode& messages);

}  // namespace kelvarin
