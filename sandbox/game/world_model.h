#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kelvarin::sandbox {

// Card (prop) numbers of the game.
constexpr int kDoubleCard = 24;
constexpr int kAntiTicketCard = 48;
constexpr int kTestDriveCard = 50;

constexpr int kPlaces = 4;     // places of a park
constexpr int kLovePlace = 0;  // place 0 is the love place
constexpr int kNobody = -1;    // no player index

// One car in a player's garage.
struct WorldCar {
    int garageId = 0;
    int modelId = 0;
    int color = 0;
    int park = kNobody;  // the player whose park it stands in now, or kNobody at home
    int place = -1;
    int64_t parkTime = 0;  // when it was parked where it stands
    // The park and place of its most recent parking, kept after it went home: a car is never
    // parked twice in a row in the same park.
    int lastPark = kNobody;
    int lastPlace = -1;
    bool doubleCard = false;  // this parking earns double
    int reportTimes = 0;
    int64_t expiresAt = 0;  // test-drive cars leave the garage then; 0 for others

    bool parked() const { return park != kNobody; }
};

// One place of a park.
struct WorldPlace {
    int owner = kNobody;  // the car's owner (player index), kNobody when free
    int garageId = 0;

    bool free() const { return owner == kNobody; }
};

struct WorldPlayer {
    std::string uid;   // the game's user id
    std::string name;  // UTF-8
    std::string uin;   // the platform account of a demo player; empty for simulated players
    int64_t gold = 0;
    int64_t exp = 0;
    int redVip = 0;
    int yellowVip = 0;
    int64_t lastLoginTime = 0;
    std::vector<int> friends;  // player indices this player lists, ascending
    std::vector<WorldCar> cars;
    int nextGarageId = 1;
    std::array<WorldPlace, kPlaces> park;
    std::map<int, int> cards;  // card number -> count
    int64_t protectStart = 0;  // the anti-ticket card in force, if protectEnd lies ahead
    int64_t protectEnd = 0;
    int64_t signInDay = -1;  // game day of the latest sign-in
    int signInStreak = 0;
    int64_t loginGiftDay = -1;
    int64_t vipGiftDay = -1;
    int64_t moves = 0;   // successful moves, numbering the draws for parts
    int partPlace = -1;  // a part turned up at this place of the latest move
    int64_t partUntil = 0;
    int partsPicked = 0;

    bool human() const { return !uin.empty(); }
};

}  // namespace kelvarin::sandbox
