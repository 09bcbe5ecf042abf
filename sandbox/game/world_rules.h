#pragma once

#include <cstdint>

namespace kelvarin::sandbox {

// The game's rules and the simulated players' habits, in one place so that other worlds (a
// crowded one, an easy one) are a matter of different numbers.
struct WorldRules {
    // The game's rules.
    int64_t earningCapSeconds = 12 * 3600;  // a car earns for at most this long per parking
    int64_t ticketAfterSeconds = 15 * 60;   // a car may be ticketed after standing this long
    int64_t reportAfterSeconds = 8 * 3600;  // and reported after this long
    int64_t protectSeconds = 24 * 3600;     // an anti-ticket card is in force this long
    int64_t testCarSeconds = 3 * 86400;     // a test-drive car stays in the garage this long
    int64_t partPickSeconds = 30 * 60;      // a part that turned up can be picked this long
    int64_t dayOffsetSeconds = 8 * 3600;    // game days begin at midnight, UTC+8
    int redLovePlaces = 1;                  // love places a red-diamond member may hold at one time
    int almanacOneIn = 6;                   // a part turns up on one move in this many
    int moveExp = 1;  // experience per move, plus one per full hour the car stood
    int ticketExp = 2;
    int reportExp = 3;
    int reportSharePercent = 50;  // of the reported car's earnings, to the reporter
    int signInGold = 200;
    int signInExp = 5;
    int loginGiftGold = 200;
    int vipGiftGold = 300;  // plus 100 per red-diamond level

    // The world and its simulated players.
    int demoFriends = 150;         // friends of each demo account (when there are enough players)
    int oneWayFriendPercent = 6;   // of those, friends who do not list the demo account back
    int npcParkedPercent = 85;     // simulated cars standing somewhere at the start
    int npcLovePlacePercent = 12;  // a simulated car takes a free love place
    int npcDoubleCardPercent = 10;
    int npcTicketPercent = 15;      // a simulated owner tickets a simulated player's car
    int npcTicketHumanPercent = 5;  // ... a demo account's car
    int npcProtectPercent = 8;      // a simulated owner puts an anti-ticket card in force
    int npcProtectedAtStart = 10;   // simulated players with a card in force at the start
    int npcExtraCars = 0;           // cars each simulated player has beyond the usual 1 to 4
    int npcMaxCars = 4;             // and at most this many
    int npcStayPercent = 100;       // how long simulated cars stand, against the usual
};

// A world with room to spare: simulated players have one car each and few of them stand in
// parks, so friends' parks have many free places.
WorldRules EasyWorldRules();
// A world short of room: simulated players have many cars that stand long, so most friends'
// parks are full most of the time.
WorldRules CrowdedWorldRules();

// The level that an amount of experience gives.
int LevelForExp(int64_t exp);

// The game's day number of a moment (days begin at midnight in the game's time zone).
int64_t GameDay(const WorldRules& rules, int64_t time);

}  // namespace kelvarin::sandbox
