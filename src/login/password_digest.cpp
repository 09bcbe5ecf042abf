/*
 * Turns a password or a remembered hash into the digest the login sends. PasswordHashFor supplies
 * the hash, and DigestPassword turns its hex text back into raw bytes before mixing in the
 * account's bytes and the verify code. Letter case matters at each step where hex text is hashed
 * again, since MD5 sees the characters.
 */
#include "login/password_digest.h"

#include <openssl/evp.h>

#include <algorithm>

#include "base/hex.h"
#include "base/unicode.h"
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

// Only our own hashes arrive here; a stray character simply counts as 0.
int DigitOrZero(char c) {
    return std::max(HexDigitValue(c), 0);
}

}  // namespace

std::string Md5Hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1) {
        return {};
    }
    return HexLower(std::string_view(reinterpret_cast<const char*>(digest), length));
}

std::string HashPassword(std::string_view password) {
    std::string bytes = WideToAnsi(password);
    // Without a zero byte find gives npos, which erase would reject with an exception; min turns
    // it into the size, and nothing is erased.
    bytes.erase(std::min(bytes.find('\0'), bytes.size()));
    return ToUpperAscii(Md5Hex(bytes));
}

std::string PasswordHashFor(std::string_view secret) {
    return Utf8Length(secret) < kPasswordHashLength ? HashPassword(secret) : std::string(secret);
}

std::string DigestPassword(std::string_view hash, std::string_view uinBytes,
                           std::string_view verifyCode) {
    std::string input;
    // Two hex digits make one byte: "4A" gives 4 * 16 + 10 = 74. An odd last digit is left out.
    for (size_t i = 0; i + 1 < hash.size(); i += 2) {
        input += static_cast<char>(DigitOrZero(hash[i]) * 16 + DigitOrZero(hash[i + 1]));
    }
    input.append(uinBytes);
    const std::string inner = Md5Hex(input);
    return ToUpperAscii(Md5Hex(ToUpperAscii(inner + WideToAnsi(verifyCode))));
}

}  // namespace kelvarin
