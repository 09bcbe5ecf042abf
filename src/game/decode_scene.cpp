/*
 * Fills a Park in place from a scene answer. DecodeScene takes the owner's figures, then walks the
 * carport, passing each member that holds a car to DecodeSlot and clearing the place of each other
 * one with MarkFree. Whatever these functions do not write carries over from the earlier contents.
 * The owner's uid has to be read before the walk, because each place visited takes it from the
 * scene.
 */
#include <algorithm>

#include "game/decoders.h"
#include "game/json_reading.h"

namespace kelvarin {

namespace {

// Tells a missing member from one that is present but null. The kind is tested first because find
// accepts only objects and null.
bool HasMember(const Json::Value& value, std::string_view key) {
    return value.isObject() && value.find(key.data(), key.data() + key.size()) != nullptr;
}

// A place without a car reads as free everywhere: nobody's car, no figures, no marks.
void MarkFree(Place& place) {
    place.color = 0;
    place.carId = 0;
    place.earned = 0;
    place.minutes = 0;
    place.scheduled = false;
    place.reported = false;
    place.isProtected = false;
    place.protectStart = 0;
    place.protectEnd = 0;
    place.carOwnerUid.clear();
    place.carOwnerName.clear();
    place.carName.clear();
}

}  // namespace

void DecodeSlot(const Json::Value& value, const CarTypeById& carTypes, std::int64_t now,
                Place& place) {
    if (!HasMember(value, "car_id")) {
        MarkFree(place);
        return;
    }
    // Reset first, since a car without the card has no entry that would clear an earlier car's
    // protection. If several entries match, the last one's times remain. The scheduled and
    // reported marks are not touched here; MarkFree resets them.
    place.isProtected = false;
    place.protectStart = 0;
    place.protectEnd = 0;
    const Json::Value& props = Member(value, "props");
    if (props.isArray()) {
        for (const Json::Value& prop : props) {
            if (ReadDecimalText(Member(prop, "item_no")) == kAntiTicketCard) {
                place.isProtected = true;
                place.protectStart = ReadInt(Member(prop, "start_time"));
                place.protectEnd = ReadInt(Member(prop, "end_time"));
            }
        }
    }
    // Whole minutes: a car parked 150 seconds ago gives 2.
    place.minutes = ClampToInt32((now - ReadInt(Member(value, "park_time"))) / 60);
    place.color = ReadInt(Member(value, "color"));
    place.carId = ReadDecimalText(Member(value, "car_id"));
    const Json::Value& owner = Member(value, "user_info");
    place.carOwnerUid = ReadText(Member(owner, "uid"));
    place.carOwnerName = ReadNameText(Member(owner, "name"));
    const auto model = carTypes.find(place.carId);
    if (model != carTypes.end() && model->second != nullptr) {
        place.carName = model->second->name;
        // Only the earnings stop at the cap; place.minutes keeps the full parking time. The
        // product is formed in 64 bits and then clamped.
        place.earned =
            ClampToInt32(static_cast<std::int64_t>(std::min(place.minutes, kEarningCapMinutes)) *
                         model->second->rate);
    }
}

void DecodeScene(const Json::Value& root, bool own, const CarTypeById& carTypes, std::int64_t now,
                 Park& scene) {
    const Json::Value& user = Member(root, own ? "user" : "friend_user");
    scene.uid = ReadText(Member(user, "uid"));
    scene.name = ReadText(Member(user, "name"));
    scene.gold = ReadInt(Member(user, "gold"));
    scene.carNum = ReadInt(Member(user, "car_num"));
    scene.exp = ReadInt(Member(user, "exp"));
    scene.level = ReadInt(Member(user, "level"));
    scene.lastLoginTime = ReadInt(Member(user, "last_login_time"));

    const Json::Value& data = Member(root, "data");
    if (own) {
        const Json::Value& props = Member(Member(data, "widget_used"), "props");
        // The two times are written only when protection is present, so they mean something only
        // while protect is true. A friend's scene leaves all three fields alone.
        scene.protect = HasMember(props, "protect");
        if (scene.protect) {
            const Json::Value& protect = Member(props, "protect");
            scene.protectStart = ReadInt(Member(protect, "start_time"));
            scene.protectEnd = ReadInt(Member(protect, "end_time"));
        }
    }

    scene.occupied = 0;
    const Json::Value& carport = Member(Member(data, "park"), "carport");
    if (!carport.isNull() && !carport.isObject()) {
        return;
    }
    size_t index = 0;
    std::string scratch;
    // The position in the walk picks the array element, not the member's name: in text order "10"
    // comes before "2". The number from the name is kept in place.place, which is what the API
    // calls send. Members beyond kPlacesPerPark are ignored.
    for (auto it = carport.begin(), end = carport.end(); it != end && index < kPlacesPerPark;
         ++it, ++index) {
        Place& place = scene.places[index];
        if (ReadDecimalText(Member(*it, "car_id")) > 0) {
            DecodeSlot(*it, carTypes, now, place);
            ++scene.occupied;
        } else {
            MarkFree(place);
        }
        // Set for free places too, because GameApi::PlaceCar addresses its target by ownerUid and
        // place.
        place.ownerUid = scene.uid;
        place.place = DecimalTextToInt(MemberName(it, scratch));
    }
}

}  // namespace kelvarin
