#include "login/password_digest.h"

#include <openssl/evp.h>

#include <memory>

#include "transport/codepage.h"

namespace kelvarin {

namespace {

std::string ToUpperAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return 0;
}

}  // namespace

std::string Md5Hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1) {
        return {};
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        hex += kDigits[digest[i] >> 4];
        hex += kDigits[digest[i] & 0x0F];
    }
    return hex;
}

std::string HashPassword(std::string_view password) {
    std::string bytes = WideToAnsi(password);
    bytes.erase(std::min(bytes.find('\0'), bytes.size()));
    return ToUpperAscii(Md5Hex(bytes));
}

std::string DigestPassword(std::string_view hash, std::string_view uinBytes,
                           std::string_view verifyCode) {
    std::string input;
    for (size_t i = 0; i + 1 < hash.size(); i += 2) {
        input += static_cast<char>(HexValue(hash[i]) * 16 + HexValue(hash[i + 1]));
    }
    input.append(uinBytes);
    const std::string inner = Md5Hex(input);
    return ToUpperAscii(Md5Hex(ToUpperAscii(inner + WideToAnsi(verifyCode))));
}

}  // namespace kelvarin
