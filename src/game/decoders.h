#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "game/records.h"

namespace kelvarin {

// Decoders of the game's answers into the records. They never fail: a missing member or one
// of an unexpected kind reads as 0, false or the empty text (json_reading.h). Members whose
// names are data are walked in the text order of their names. `now` is the game server's
// time (ServerNow) at which derived figures are computed.

// A car model from one member of "cars_config" (name: the model number as text).
Car DecodeCarType(std::string_view name, const Json::Value& value);

// A new car with name, price, type and rate of its model; an empty car when model is null.
Car InitCarFromType(const Car* model);

// One member value of "data"."garage" into a car made by InitCarFromType (the caller sets
// garageId from the member name): position, colour, parking and the gold earned so far,
// at most 12 hours' worth, doubled by a double card.
void DecodeCar(const Json::Value& value, std::int64_t now, Car& car);

// The whole garage of a car.show answer, in member order. False (cars untouched) when
// "data"."garage" is neither null nor an object.
bool DecodeCars(const Json::Value& root, const CarTypeById& carTypes, std::int64_t now,
                CarList& cars);

// One member value of "data"."park"."carport" that carries a car. A model missing from
// carTypes leaves carName and earned as they were.
void DecodeSlot(const Json::Value& value, const CarTypeById& carTypes, std::int64_t now,
                Place& place);

// A user.scene answer: the owner's figures from "user" (own) or "friend_user" (a friend's),
// the park's places in text order of their names, the park protection (own only). Places the
// answer does not mention keep their previous contents.
void DecodeScene(const Json::Value& root, bool own, const CarTypeById& carTypes, std::int64_t now,
                 Park& scene);

// The user's own figures from "user" of the own scene answer; uid and the engine's fields
// are not touched.
void DecodeUser(const Json::Value& root, Friend& user);

// One member of "data"."friend" (name: the friend's uid).
Friend DecodeFriend(std::string_view name, const Json::Value& value);

// Every member of "data"."friend" in member order. False (friends untouched) when the member
// is neither null nor an object.
bool DecodeFriends(const Json::Value& root, FriendList& friends);

// The card counts from "data"."package"."props"."props" (members 24, 48 and 50, each one's
// "num"); a card kind the answer does not list keeps its count. False (nothing changed) when
// that member is neither null nor an object.
bool DecodeCardCounts(const Json::Value& root, Friend& user);

// One sighting of friend.find_report: friend friendUid has a car in park parkUid (element 1
// of an inner array); element 3 is read as a uid text as well.
struct ReportSighting {
    std::string friendUid;
    std::string parkUid;
    std::string otherUid;
};

// Every sighting of "data"."ranking" (an object of friends, or an array), skipping members
// and elements that are not arrays (or null), in member order.
std::vector<ReportSighting> DecodeReportRanking(const Json::Value& root);

}  // namespace kelvarin
