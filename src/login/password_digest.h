#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvarin {

// upper(hex(MD5(password in the legacy code page, up to its first 0 byte))): what a
// remembered password is kept as.
std::string HashPassword(std::string_view password);

// How many characters a password hash has. A secret of this many characters or more is taken
// for a remembered hash, never for a password.
constexpr size_t kPasswordHashLength = 32;

// The password hash to sign in with: secret as it is when it is a remembered hash (see
// kPasswordHashLength), else HashPassword(secret).
std::string PasswordHashFor(std::string_view secret);

// What the login sends as "p=":
// upper(hex(MD5(upper(hex(MD5(bytes(hash) + uinBytes)) + verifyCode)))). The verify code
// is upper-cased inside the digest only.
std::string DigestPassword(std::string_view hash, std::string_view uinBytes,
                           std::string_view verifyCode);

// MD5 of bytes as 32 lower-case hexadecimal digits.
std::string Md5Hex(std::string_view bytes);

}  // namespace kelvarin
