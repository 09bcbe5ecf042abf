/*
 * Folds a key into one non-negative number, byte by byte: "a" gives 5381 * 33 + 97 = 177670.
 */
#include "platform_token.h"

namespace kelvarin::sandbox {

int32_t PlatformToken(std::string_view skey) {
    uint32_t hash = 5381;
    for (char c : skey) {
        hash =
            hash * 33u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
    }
    return static_cast<int32_t>(hash & 0x7FFFFFFFu);
}

}  // namespace kelvarin::sandbox
