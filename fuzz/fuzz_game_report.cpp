// A friend.find_report answer: which parks hold friends' cars.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/unicode.h"
#include "game/answer_envelope.h"
#include "game/decoders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    kelvarin::AnswerEnvelope envelope;
    // Bytes that do not parse as an answer end the round without a finding.
    if (!kelvarin::ParseAnswer(std::string_view(reinterpret_cast<const char*>(data), size),
                               envelope)) {
        return 0;
    }
    for (const auto& sighting : kelvarin::DecodeReportRanking(envelope.root)) {
        // All three uids must be valid UTF-8 whatever the input held; the trap kills the process,
        // which the fuzzer records as a crash.
        if (!kelvarin::IsValidUtf8(sighting.friendUid) ||
            !kelvarin::IsValidUtf8(sighting.parkUid) || !kelvarin::IsValidUtf8(sighting.otherUid)) {
            __builtin_trap();
        }
    }
    return 0;
}
