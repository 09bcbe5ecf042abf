/*
 * Turns single jsoncpp values into the integers, truths and texts that the records hold. A caller
 * fetches a value with Member and passes it to a reader; a missing member arrives there as
 * jsoncpp's shared null value, so the readers accept null like any other unexpected kind. The text
 * readers start from the bytes RawText finds and only then convert them and replace control
 * characters.
 */
#include "game/json_reading.h"

#include <cmath>
#include <limits>

#include "base/unicode.h"
#include "game/legacy_json.h"

namespace kelvarin {

namespace {

// Kept as 64-bit numbers so that comparing wider values with them, or computing kIntMax + 1,
// cannot overflow.
constexpr std::int64_t kIntMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kIntMax = std::numeric_limits<std::int32_t>::max();

}  // namespace

std::int32_t ClampToInt32(std::int64_t value) {
    if (value < kIntMin) {
        return static_cast<std::int32_t>(kIntMin);
    }
    if (value > kIntMax) {
        return static_cast<std::int32_t>(kIntMax);
    }
    return static_cast<std::int32_t>(value);
}

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

const Json::Value& Member(const Json::Value& value, std::string_view key) {
    if (!value.isObject()) {
        return Json::Value::nullSingleton();
    }
    // A string_view need not end in a NUL, so the key goes in as a begin and end pair. The result
    // refers into value itself and lasts no longer than it.
    const Json::Value* found = value.find(key.data(), key.data() + key.size());
    return found != nullptr ? *found : Json::Value::nullSingleton();
}

std::int32_t ReadInt(const Json::Value& value) {
    switch (value.type()) {
        case Json::intValue:
            return ClampToInt32(value.asInt64());
        case Json::uintValue: {
            // Compared while still unsigned, because asInt64 refuses numbers above the signed
            // 64-bit range. 4294967295 gives 2147483647.
            const Json::UInt64 unsignedValue = value.asUInt64();
            return unsignedValue > static_cast<Json::UInt64>(kIntMax)
                       ? static_cast<std::int32_t>(kIntMax)
                       : static_cast<std::int32_t>(unsignedValue);
        }
        case Json::realValue: {
            const double real = std::trunc(value.asDouble());
            // NaN would fail both range tests below and reach the cast, which is undefined for it.
            // Infinities are caught by the range tests.
            if (std::isnan(real)) {
                return 0;
            }
            if (real <= static_cast<double>(kIntMin)) {
                return static_cast<std::int32_t>(kIntMin);
            }
            if (real >= static_cast<double>(kIntMax)) {
                return static_cast<std::int32_t>(kIntMax);
            }
            return static_cast<std::int32_t>(real);
        }
        case Json::booleanValue:
            return value.asBool() ? 1 : 0;
        default:
            return 0;
    }
}

bool ReadTruth(const Json::Value& value) {
    switch (value.type()) {
        case Json::intValue:
            return value.asInt64() != 0;
        case Json::uintValue:
            return value.asUInt64() != 0;
        case Json::realValue:
            return value.asDouble() != 0.0;
        case Json::booleanValue:
            return value.asBool();
        case Json::stringValue:
            return !RawText(value).empty();
        case Json::arrayValue:
        case Json::objectValue:
            return !value.empty();
        default:
            return false;
    }
}

std::string_view RawText(const Json::Value& value) {
    const char* begin = nullptr;
    const char* end = nullptr;
    // Taking both pointers keeps a text with an embedded NUL whole. The returned view points into
    // value's own storage, so value must outlive it.
    if (!value.isString() || !value.getString(&begin, &end) || begin == nullptr) {
        return {};
    }
    return {begin, static_cast<size_t>(end - begin)};
}

std::string ReadText(const Json::Value& value) {
    return ReplaceControlCharacters(LegacyToUtf8(RawText(value)));
}

std::string ReadNameText(const Json::Value& value) {
    const std::string_view bytes = RawText(value);
    if (!bytes.empty() && IsValidUtf8(bytes)) {
        return ReplaceControlCharacters(bytes);
    }
    return ReplaceControlCharacters(LegacyToUtf8(bytes));
}

std::int32_t DecimalTextToInt(std::string_view text) {
    size_t pos = 0;
    while (pos < text.size() && IsSpace(text[pos])) {
        ++pos;
    }
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    std::int64_t magnitude = 0;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        // Digits past the limit are skipped, so a long number cannot overflow. For "99999999999"
        // the magnitude stops at 9999999999 after ten digits, and the clamp gives 2147483647.
        if (magnitude <= kIntMax + 1) {
            magnitude = magnitude * 10 + (text[pos] - '0');
        }
    }
    return ClampToInt32(negative ? -magnitude : magnitude);
}

std::int32_t ReadDecimalText(const Json::Value& value) {
    return DecimalTextToInt(RawText(value));
}

std::string_view MemberName(const Json::Value::const_iterator& it, std::string& scratch) {
    const char* end = nullptr;
    const char* begin = it.memberName(&end);
    if (begin != nullptr && end != nullptr) {
        return {begin, static_cast<size_t>(end - begin)};
    }
    // An array element has no name. The view then points into scratch, so it holds only until
    // scratch is changed or destroyed.
    scratch = std::to_string(it.index());
    return scratch;
}

}  // namespace kelvarin
