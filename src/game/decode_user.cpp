/*
 * Reads user and friend records out of three kinds of answer. DecodeUser and DecodeCardCounts
 * update a Friend that the caller already holds and write separate sets of fields, so they can run
 * in either order. DecodeFriends instead builds a new list and replaces the old one as a whole.
 */
#include "game/decoders.h"
#include "game/json_reading.h"
#include "game/legacy_json.h"

namespace kelvarin {

// A missing "user" block does not keep the old figures: each field assigned here is overwritten,
// with 0, false or empty text.
void DecodeUser(const Json::Value& root, Friend& user) {
    const Json::Value& block = Member(root, "user");
    user.gold = ReadInt(Member(block, "gold"));
    user.exp = ReadInt(Member(block, "exp"));
    user.redVip = ReadInt(Member(block, "red_vip"));
    user.yellowVip = ReadInt(Member(block, "yellow_vip"));
    user.carNum = ReadInt(Member(block, "car_num"));
    user.level = ReadInt(Member(block, "level"));
    user.name = ReadText(Member(block, "name"));
    user.assets = ReadInt(Member(block, "assets"));
    user.parkFull = ReadTruth(Member(block, "park_status"));
}

Friend DecodeFriend(std::string_view name, const Json::Value& value) {
    Friend entry;
    // The uid is the member's name, still in the legacy code page, so it is converted here.
    // yellowVip, carNum and level are not filled from the friend list.
    entry.uid = LegacyToUtf8(name);
    entry.assets = ReadInt(Member(value, "assets"));
    entry.exp = ReadInt(Member(value, "exp"));
    entry.gold = ReadInt(Member(value, "gold"));
    entry.redVip = ReadInt(Member(value, "red_vip"));
    entry.name = ReadText(Member(value, "name"));
    entry.parkFull = ReadTruth(Member(value, "park_status"));
    return entry;
}

bool DecodeFriends(const Json::Value& root, FriendList& friends) {
    const Json::Value& members = Member(Member(root, "data"), "friend");
    // A null member passes, so an answer without friends empties the list and still returns true.
    if (!members.isNull() && !members.isObject()) {
        return false;
    }
    FriendList decoded;
    decoded.reserve(members.size());
    std::string scratch;
    for (auto it = members.begin(), end = members.end(); it != end; ++it) {
        decoded.push_back(std::make_unique<Friend>(DecodeFriend(MemberName(it, scratch), *it)));
    }
    // The old Friend objects are destroyed with anything kept in them, so pointers to them must be
    // looked up again after a true return.
    friends = std::move(decoded);
    return true;
}

bool DecodeCardCounts(const Json::Value& root, Friend& user) {
    const Json::Value& props =
        Member(Member(Member(Member(root, "data"), "package"), "props"), "props");
    if (!props.isNull() && !props.isObject()) {
        return false;
    }
    std::string scratch;
    for (auto it = props.begin(), end = props.end(); it != end; ++it) {
        // A listed kind without "num" sets its count to 0, whereas a kind that is not listed keeps
        // its count.
        const std::int32_t count = ReadInt(Member(*it, "num"));
        switch (DecimalTextToInt(MemberName(it, scratch))) {
            case kDoubleCard:
                user.doubleCards = count;
                break;
            case kAntiTicketCard:
                user.deconfisCards = count;
                break;
            case kTestDriveCard:
                user.tryCarCards = count;
                break;
            default:
                break;
        }
    }
    return true;
}

}  // namespace kelvarin
