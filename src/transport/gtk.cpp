#include "transport/gtk.h"

namespace kelvarin {

std::int32_t ComputeGtk(std::string_view skey) {
    std::uint32_t hash = 5381;
    for (const char c : skey) {
        if (c == '\0') {
            break;
        }
        // The platform adds each byte as a signed char: bytes from 0x80 lower the sum.
        const auto signedByte = static_cast<std::int32_t>(static_cast<signed char>(c));
        hash = hash * 33u + static_cast<std::uint32_t>(signedByte);
    }
    return static_cast<std::int32_t>(hash & 0x7FFFFFFFu);
}

}  // namespace kelvarin
