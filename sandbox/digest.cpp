/*
 * Computes MD5 through OpenSSL's one-shot digest call and spells bytes as hexadecimal text.
 */
#include "digest.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace kelvarin::sandbox {

std::string Md5(std::string_view data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), out, &length, EVP_md5(), nullptr) != 1) {
        throw std::runtime_error("MD5 is not available");
    }
    return std::string(reinterpret_cast<const char*>(out), length);
}

std::string HexUpper(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    // Reading bytes as unsigned keeps the shifted index within 0 to 15: 0xE9 gives 'E', then '9'.
    // A negative char would index outside the digits.
    for (unsigned char b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 0x0F];
    }
    return out;
}

}  // namespace kelvarin::sandbox
