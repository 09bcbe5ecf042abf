#include <algorithm>

#include "game/decoders.h"
#include "game/json_reading.h"

namespace kelvarin {

namespace {

bool HasMember(const Json::Value& value, std::string_view key) {
    return value.isObject() && value.find(key.data(), key.data() + key.size()) != nullptr;
}

// A place without a car reads as free everywhere: nobody's car, no figures, no marks.
void MarkFree(Place& slot) {
    slot.color = 0;
    slot.carId = 0;
    slot.earned = 0;
    slot.minutes = 0;
    slot.scheduled = false;
    slot.reported = false;
    slot.isProtected = false;
    slot.protectStart = 0;
    slot.protectEnd = 0;
    slot.carOwnerUid.clear();
    slot.carOwnerName.clear();
    slot.carName.clear();
}

}  // namespace

void DecodeSlot(const Json::Value& value, const CarTypeById& carTypes, std::int64_t now,
                Place& slot) {
    if (!HasMember(value, "car_id")) {
        MarkFree(slot);
        return;
    }
    slot.isProtected = false;
    slot.protectStart = 0;
    slot.protectEnd = 0;
    const Json::Value& props = Member(value, "props");
    if (props.isArray()) {
        for (const Json::Value& prop : props) {
            if (ReadDecimalText(Member(prop, "item_no")) == kAntiTicketCard) {
                slot.isProtected = true;
                slot.protectStart = ReadInt(Member(prop, "start_time"));
                slot.protectEnd = ReadInt(Member(prop, "end_time"));
            }
        }
    }
    slot.minutes = ClampToInt32((now - ReadInt(Member(value, "park_time"))) / 60);
    slot.color = ReadInt(Member(value, "color"));
    slot.carId = ReadDecimalText(Member(value, "car_id"));
    const Json::Value& owner = Member(value, "user_info");
    slot.carOwnerUid = ReadText(Member(owner, "uid"));
    slot.carOwnerName = ReadNameText(Member(owner, "name"));
    const auto model = carTypes.find(slot.carId);
    if (model != carTypes.end() && model->second != nullptr) {
        slot.carName = model->second->name;
        slot.earned =
            ClampToInt32(static_cast<std::int64_t>(std::min(slot.minutes, kEarningCapMinutes)) *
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
    for (auto it = carport.begin(), end = carport.end(); it != end && index < kPlacesPerPark;
         ++it, ++index) {
        Place& slot = scene.places[index];
        if (ReadDecimalText(Member(*it, "car_id")) > 0) {
            DecodeSlot(*it, carTypes, now, slot);
            ++scene.occupied;
        } else {
            MarkFree(slot);
        }
        slot.ownerUid = scene.uid;
        slot.place = DecimalTextToInt(MemberName(it, scratch));
    }
}

}  // namespace kelvarin
