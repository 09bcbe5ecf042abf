/*
 * Pins the password side of the login to known values. A password is first turned into an
 * upper-case MD5 hash, or a remembered hash is taken as it is, and that hash is then digested with
 * the account's bytes and the verify code into what the login sends. A change in text encoding,
 * letter case or zero bytes would break logins, and shows here.
 */
#include "login/password_digest.h"

#include <gtest/gtest.h>

namespace kelvarin {
namespace {

// The explicit length keeps the leading zero bytes; 0x2711 is 10001.
const std::string kUinBytes("\0\0\0\0\0\0\x27\x11", 8);  // account 10001

TEST(HashPassword, IsUpperCaseMd5OfTheLegacyBytes) {
    EXPECT_EQ(HashPassword("123456"), "E1DB6F0379E148A24BE84916D1457BD0");
    EXPECT_EQ(HashPassword("停车"), "C9A6CCA48F24B9061384569328831BE2");  // hashed as GBK
    EXPECT_EQ(HashPassword(""), "D495655882F9D46F63A4F23FEACB0C09");
}

TEST(PasswordHashFor, TakesATextAsLongAsAHashForTheRememberedHash) {
    const std::string hash = HashPassword("123456");
    struct Case {
        const char* name;
        std::string secret;
        // Length alone decides, from 32 characters up: 32 times 'x' is no hash, yet it passes
        // through unhashed.
        bool asItIs;  // taken for a remembered hash
    };
    const Case cases[] = {
        {"a password", "123456", false},
        {"the remembered hash", hash, true},
        {"the hash in lower case", "e14fcd72fc01736928c70c08a0328de5", true},
        {"31 characters", std::string(31, 'x'), false},
        {"32 characters", std::string(32, 'x'), true},
        {"40 characters", std::string(40, 'x'), true},
        // Characters, not bytes: 31 Han characters are 93 bytes and still a password.
        {"31 Han characters", [] {
             std::string text;
             for (int i = 0; i < 31; ++i) {
                 text += "停";
             }
             return text;
         }(),
         false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        // A text taken as a hash comes back unchanged, lower case included.
        EXPECT_EQ(PasswordHashFor(c.secret), c.asItIs ? c.secret : HashPassword(c.secret))
            << c.name;
    }
}

TEST(DigestPassword, MatchesAKnownVector) {
    EXPECT_EQ(DigestPassword("E1DB6F0379E148A24BE84916D1457BD0", kUinBytes, "!ABC"),
              "37B89F84F9AD345D6672A035009F29A4");
}

TEST(DigestPassword, UpperCasesTheVerifyCodeAndAcceptsEitherHexCase) {
    const std::string expected = "37B89F84F9AD345D6672A035009F29A4";
    // The code is typed by a person, so its case must not change the digest.
    EXPECT_EQ(DigestPassword("E1DB6F0379E148A24BE84916D1457BD0", kUinBytes, "!abc"), expected);
    EXPECT_EQ(DigestPassword("e14fcd72fc01736928c70c08a0328de5", kUinBytes, "!aBc"), expected);
    // The uin bytes take part, zero bytes included.
    EXPECT_NE(DigestPassword("E1DB6F0379E148A24BE84916D1457BD0", std::string(8, '\0'), "!ABC"),
              expected);
}

}  // namespace
}  // namespace kelvarin
