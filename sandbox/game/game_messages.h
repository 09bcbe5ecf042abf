#pragma once

#include <map>
#include <string>

namespace kelvarin::sandbox {

// The game's answer codes ("mc"); 0 is success. The configuration file's app_msg_config
// names every one of them.
enum Mc : int {
    kMcOk = 0,
    kMcBadRequest = 1,
    kMcNotSignedIn = 100,
    kMcSessionExpired = 101,
    kMcUnknownMethod = 102,
    kMcNoSuchUser = 200,
    kMcNoSuchCar = 201,
    kMcOwnPark = 300,
    kMcOwnerNotFriend = 301,  // the park's owner is not your friend
    kMcPlaceTaken = 302,
    kMcNoSuchPlace = 303,
    kMcSameParkAgain = 304,
    kMcRedLovePlace = 305,  // red-diamond members hold one love place at a time
    kMcPlaceEmpty = 400,
    kMcLovePlaceNoTicket = 401,
    kMcCarProtected = 402,
    kMcTicketTooSoon = 403,
    kMcReportTooSoon = 500,
    kMcNotOnOwnersList = 501,  // you are not on the car owner's friend list
    kMcLovePlaceNoReport = 502,
    kMcOwnCarReport = 503,
    kMcReportInOwnPark = 504,
    kMcNoCard = 600,
    kMcProtectionInForce = 601,
    kMcPropNotUsable = 602,
    kMcAlreadySignedIn = 700,
    kMcNoPartToPick = 701,
};

// Code -> message (UTF-8), as the configuration file publishes them.
const std::map<int, std::string>& GameMessages();
// The message of a code; "" for one the table does not know.
std::string GameMessage(int code);

}  // namespace kelvarin::sandbox
