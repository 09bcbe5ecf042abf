/*
 * Turns an answer's text into a JSON tree with its result code, and a result code into a line for
 * the user.
 */
#include "game/answer_envelope.h"

#include "base/string_format.h"
#include "game/json_reading.h"
#include "game/legacy_json.h"

namespace kelvarin {

bool ParseAnswer(std::string_view answer, AnswerEnvelope& envelope) {
    Json::Value root;
    // Parsing goes into a local value, so a failure leaves the caller's envelope untouched.
    if (!ParseLegacyJson(answer, root)) {
        return false;
    }
    envelope.root = std::move(root);
    envelope.mc = AnswerCode(envelope.root);
    return true;
}

std::int32_t AnswerCode(const Json::Value& root) {
    return ReadInt(Member(root, "mc"));
}

std::string AnswerErrorText(std::int32_t code, const MessageByCode& messages) {
    const auto found = messages.find(code);
    if (found == messages.end()) {
        return "错误：服务器忙！";
    }
    return StringPrintf("错误： %s  code：%d", found->second.c_str(), code);
}

}  // namespace kelvarin
