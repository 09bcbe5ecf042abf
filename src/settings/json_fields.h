#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>

namespace kelvarin {

// Reading one member of a settings file into a field. A member of the wrong kind never
// throws: it reads as false, 0 or empty text, exactly like a missing one.

// Numbers are true when non-zero; anything that is neither a boolean nor a number is false.
bool JsonToBool(const Json::Value& member);

// true and false read as 1 and 0, a real is truncated; text, arrays, objects and numbers
// outside the field's range read as 0.
std::int32_t JsonToInt(const Json::Value& member);
std::uint32_t JsonToUInt(const Json::Value& member);

// The member's string; any other kind gives empty text.
std::string JsonToText(const Json::Value& member);

// Whether an optional member counts as given: present, not null, not an empty array or
// object.
bool JsonIsGiven(const Json::Value& member);

}  // namespace kelvarin
