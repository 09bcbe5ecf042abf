/*
 * Draws random numbers below a bound from OpenSSL, and builds texts by picking one character per
 * draw.
 */
#include "random_text.h"

#include <openssl/rand.h>

#include <stdexcept>

namespace kelvarin::sandbox {

uint32_t SecureRandom(uint32_t bound) {
    if (bound == 0) {
        return 0;
    }
    // Rejection keeps every value equally likely.
    const uint32_t limit = UINT32_MAX - UINT32_MAX % bound;
    // For bound 10 the limit is 4294967290; the six values from there up are drawn again, as they
    // would favour the remainders 0 to 5.
    for (;;) {
        uint32_t value = 0;
        if (RAND_bytes(reinterpret_cast<unsigned char*>(&value), sizeof value) != 1) {
            throw std::runtime_error("the secure random generator failed");
        }
        if (value < limit) {
            return value % bound;
        }
    }
}

std::string RandomText(std::string_view alphabet, size_t length) {
    std::string out;
    out.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        out += alphabet[SecureRandom(static_cast<uint32_t>(alphabet.size()))];
    }
    return out;
}

}  // namespace kelvarin::sandbox
