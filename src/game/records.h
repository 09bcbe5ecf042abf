#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace kelvarin {

// The game's records. Texts are UTF-8; times are the game server's seconds since 1970.
//
// Lists of records are held as std::vector<std::unique_ptr<...>>: other tables and the
// engine's queued actions point at the entries (carTypeById, friendsByUid, a car's pending
// move), and those pointers must survive the list growing, being sorted or losing other
// entries. A park's four places are held by value inside their scene.

// Prop item numbers of the game's cards.
constexpr std::int32_t kDoubleCard = 24;
constexpr std::int32_t kAntiTicketCard = 48;
constexpr std::int32_t kTestDriveCard = 50;

// Earnings stop growing after this long in one place.
constexpr std::int32_t kEarningCapSeconds = 43200;
constexpr std::int32_t kEarningCapMinutes = 720;

// One car: a model of the game configuration, or one of the user's own cars.
struct Car {
    std::int32_t garageId = 0;  // own car: its place in the garage, sent as garage_id
    std::int32_t carId = 0;     // the model number
    std::string name;           // model name
    std::int32_t price = 0;
    std::int32_t type = 0;  // the model's class in the market
    std::int32_t rate = 0;  // gold per minute parked
    std::int32_t dcolor = 0;
    std::string colors;  // model: its colour numbers, "1,3,5"
    std::int32_t lastPort = 0;
    std::int32_t color = 0;
    std::int32_t earned = 0;  // gold earned in the current parking
    std::int32_t cartype = 0;
    std::int32_t nowPort = 0;
    std::string lastPark;  // uid of the park of the previous parking
    std::string nowPark;   // uid of the park where the car stands
    std::int32_t parkTime = 0;
    bool moveScheduled = false;  // engine-owned
    std::int32_t reportCount = 0;
};

// One parking place of a park. An empty carOwnerUid means the place is free.
struct Place {
    std::string ownerUid;  // the park's owner
    std::int32_t place = 0;
    std::string carOwnerUid;
    std::int32_t color = 0;
    std::string carOwnerName;
    std::string carName;
    std::int32_t carId = 0;
    std::int32_t earned = 0;
    std::int32_t minutes = 0;
    bool scheduled = false;    // engine-owned
    bool reported = false;     // engine-owned
    bool isProtected = false;  // the parked car carries an anti-ticket card
    std::int32_t protectStart = 0;
    std::int32_t protectEnd = 0;
};

constexpr size_t kPlacesPerPark = 4;

// One park as a scene shows it; places[0] is the love place.
struct Park {
    std::string uid;
    std::string name;
    std::int32_t gold = 0;
    std::int32_t carNum = 0;
    std::int32_t exp = 0;
    std::int32_t level = 0;
    std::int32_t lastLoginTime = 0;
    std::array<Place, kPlacesPerPark> places;
    std::int32_t occupied = 0;
    bool protect = false;  // own scene: the whole park is protected by an anti-ticket card
    std::int32_t protectStart = 0;
    std::int32_t protectEnd = 0;
};

// One friend, and the layout of the user's own figures.
struct Friend {
    std::string uid;
    std::string name;
    std::int32_t gold = 0;
    std::int32_t assets = 0;
    std::int32_t exp = 0;
    std::int32_t level = 0;
    bool parkFull = false;
    bool excluded = false;  // engine-owned
    std::int32_t carNum = 0;
    std::int32_t rank = 0;    // engine-owned
    bool reportable = false;  // engine-owned
    std::int32_t redVip = 0;  // greater than 0: a red-diamond member
    std::int32_t yellowVip = 0;
    std::int32_t doubleCards = 0;
    std::int32_t deconfisCards = 0;
    std::int32_t tryCarCards = 0;
    std::int32_t partsPicked = 0;  // engine-owned
};

using CarList = std::vector<std::unique_ptr<Car>>;
using FriendList = std::vector<std::unique_ptr<Friend>>;
// Car models by number; the pointers belong to a CarList.
using CarTypeById = std::unordered_map<std::int32_t, const Car*>;
// The texts of the game's answer codes.
using MessageByCode = std::map<std::int32_t, std::string>;

}  // namespace kelvarin
