/*
 * Builds the game's request bodies by hand and sends them through the player, whose session, call
 * counter and token they share. The search for a free place combines these calls with a direct
 * question to the world about who lists whom. Dots and underscores written as %2E and %5F reach
 * the server that way, since the player does not encode bodies.
 */
#include "game_test_fixture.h"

#include <algorithm>

namespace kelvarin::sandbox::test {

Json::Value OwnScene(GamePlayer& player) {
    return player.Call("type=0&method=user.scene");
}

Json::Value Scene(GamePlayer& player, const std::string& uid) {
    return player.Call("type=1&uid=" + uid + "&method=user.scene");
}

Json::Value Cars(GamePlayer& player) {
    return player.Call("uid=" + player.uid() + "&method=car.show");
}

Json::Value Place(GamePlayer& player, const Spot& spot, int garageId, const std::string& props) {
    return player.Call("props=" + props +
                       "&method=park%2Eplacing&place=" + std::to_string(spot.place) +
                       "&garage%5Fid=" + std::to_string(garageId) + "&uid=" + spot.park);
}

Json::Value Stick(GamePlayer& player, int place, bool half) {
    return player.Call("type=" + std::string(half ? "1" : "0") + "&place=" + std::to_string(place) +
                       "&method=friend.stick_bill");
}

Json::Value ReportCar(GamePlayer& player, const Spot& spot) {
    return player.Call("place=" + std::to_string(spot.place) +
                       "&method=friend.report&uid=" + spot.park);
}

Json::Value UseCard(GamePlayer& player, int prop) {
    return player.Call("prop_id=" + std::to_string(prop) + "&method=props.props_use");
}

std::vector<std::string> FriendUids(GamePlayer& player) {
    return OwnScene(player)["data"]["friend"].getMemberNames();
}

// Takes the first match in the order of the friend list, sending one scene request per friend
// tried. With love set it looks at place 0 alone. A place absent from the carport reads as an
// empty car_id, not "0", and so does not count as free.
std::optional<Spot> FreeSpot(GamePlayer& player, GameWorld& world,
                             const std::vector<std::string>& avoid, bool love) {
    for (const std::string& uid : FriendUids(player)) {
        if (!world.Lists(uid, player.uid()) ||
            std::find(avoid.begin(), avoid.end(), uid) != avoid.end()) {
            continue;
        }
        const Json::Value carport = Scene(player, uid)["data"]["park"]["carport"];
        for (int place : love ? std::vector<int>{0} : std::vector<int>{1, 2, 3}) {
            if (carport[std::to_string(place)]["car_id"].asString() == "0") {
                return Spot{uid, place};
            }
        }
    }
    return std::nullopt;
}

}  // namespace kelvarin::sandbox::test
