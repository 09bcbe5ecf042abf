// A car.show answer: the user's garage.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/unicode.h"
#include "game/answer_envelope.h"
#include "game/decoders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    kelvarin::AnswerEnvelope envelope;
    if (!kelvarin::ParseAnswer(std::string_view(reinterpret_cast<const char*>(data), size),
                               envelope)) {
        return 0;
    }
    kelvarin::Car fast;
    fast.name = "法拉利";
    // The two rates are the ends of the 32-bit range, so that arithmetic on a rate meets its
    // extremes.
    fast.rate = 2147483647;
    kelvarin::Car slow;
    slow.rate = -2147483647 - 1;
    // The map points at the two local cars, which must outlive the decoding.
    const kelvarin::CarTypeById carTypes = {{1, &fast}, {2, &slow}};
    // The same answer is decoded at both times, each into a fresh list, and the park texts must be
    // valid UTF-8.
    for (const std::int64_t now : {std::int64_t{0}, std::int64_t{1300000000}}) {
        kelvarin::CarList cars;
        kelvarin::DecodeCars(envelope.root, carTypes, now, cars);
        for (const auto& car : cars) {
            if (!kelvarin::IsValidUtf8(car->nowPark) || !kelvarin::IsValidUtf8(car->lastPark)) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
