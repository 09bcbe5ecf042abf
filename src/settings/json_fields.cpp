/*
 * Converts single settings members from JsonCpp values to plain fields. The readers look at the
 * member's type first, because JsonCpp's own conversions throw on kinds they cannot convert. Both
 * integer readers share one template, so their range rules stay equal.
 */
#include "settings/json_fields.h"

#include <cmath>
#include <limits>

namespace kelvarin {

namespace {

// The member as a whole number in [low, high], or 0 when it is not one.
template <typename Int>
Int JsonToInteger(const Json::Value& member) {
    constexpr auto kLow = std::numeric_limits<Int>::min();
    constexpr auto kHigh = std::numeric_limits<Int>::max();
    switch (member.type()) {
        case Json::booleanValue:
            return member.asBool() ? 1 : 0;
        case Json::intValue: {
            const Json::Int64 value = member.asInt64();
            return value >= static_cast<Json::Int64>(kLow) &&
                           value <= static_cast<Json::Int64>(kHigh)
                       ? static_cast<Int>(value)
                       : 0;
        }
        case Json::uintValue: {
            const Json::UInt64 value = member.asUInt64();
            return value <= static_cast<Json::UInt64>(kHigh) ? static_cast<Int>(value) : 0;
        }
        case Json::realValue: {
            // Truncating before the range check lets 2147483647.9 fit an int32 and turns -0.9 into
            // 0 for an unsigned field. NaN fails both comparisons and so gives 0.
            const double value = std::trunc(member.asDouble());
            return value >= static_cast<double>(kLow) && value <= static_cast<double>(kHigh)
                       ? static_cast<Int>(value)
                       : 0;
        }
        default:
            return 0;
    }
}

}  // namespace

bool JsonToBool(const Json::Value& member) {
    switch (member.type()) {
        case Json::booleanValue:
        case Json::intValue:
        case Json::uintValue:
        case Json::realValue:
            // Nothing is truncated here: 0.5 is true, though JsonToInt reads it as 0.
            return member.asBool();
        default:
            return false;
    }
}

std::int32_t JsonToInt(const Json::Value& member) {
    return JsonToInteger<std::int32_t>(member);
}

std::uint32_t JsonToUInt(const Json::Value& member) {
    return JsonToInteger<std::uint32_t>(member);
}

std::string JsonToText(const Json::Value& member) {
    return member.isString() ? member.asString() : std::string();
}

bool JsonIsGiven(const Json::Value& member) {
    // Text counts as given even when it is "", and so do 0 and false.
    return !member.empty();
}

}  // namespace kelvarin
