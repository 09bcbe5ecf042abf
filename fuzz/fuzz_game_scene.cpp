// A user.scene answer: the park, the owner's and the user's figures, the friends, the cards.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/unicode.h"
#include "game/answer_envelope.h"
#include "game/decoders.h"

namespace {

// Traps on text that is not valid UTF-8, so that the fuzzer keeps the input as a crash.
void CheckText(const std::string& text) {
    if (!kelvarin::IsValidUtf8(text)) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    kelvarin::AnswerEnvelope envelope;
    if (!kelvarin::ParseAnswer(std::string_view(reinterpret_cast<const char*>(data), size),
                               envelope)) {
        return 0;
    }
    kelvarin::Car sedan;
    sedan.name = "桑塔纳";
    sedan.rate = 2147483647;
    // Two type ids share one car, which must outlive the decoding because the map points at it.
    const kelvarin::CarTypeById carTypes = {{1, &sedan}, {7, &sedan}};
    constexpr std::int64_t kNow = 1300000000;

    // One answer is decoded both as the user's own park and as another's, each time into a fresh
    // Park.
    for (const bool own : {true, false}) {
        kelvarin::Park scene;
        kelvarin::DecodeScene(envelope.root, own, carTypes, kNow, scene);
        // The count of occupied places must stay within 0 to 4, whatever the answer claims.
        if (scene.occupied < 0 || scene.occupied > 4) {
            __builtin_trap();
        }
        CheckText(scene.name);
        for (const auto& slot : scene.places) {
            CheckText(slot.carOwnerName);
            CheckText(slot.carOwnerUid);
        }
    }
    kelvarin::Friend user;
    kelvarin::DecodeUser(envelope.root, user);
    // Works on the same user that DecodeUser filled, so the name is checked after both.
    kelvarin::DecodeCardCounts(envelope.root, user);
    CheckText(user.name);
    kelvarin::FriendList friends;
    kelvarin::DecodeFriends(envelope.root, friends);
    for (const auto& entry : friends) {
        CheckText(entry->uid);
        CheckText(entry->name);
    }
    return 0;
}
