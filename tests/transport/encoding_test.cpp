/*
 * Pins the exact text and numbers that the request helpers produce: the token hash, two different
 * percent encodings, number formatting and the joining of the token to a path. Most checks are
 * tables of input and expected output, because a server compares these strings literally. The
 * random fraction has no fixed value and is checked by range and printed shape instead.
 */
#include "transport/encoding.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "transport/api_client.h"
#include "transport/gtk.h"

namespace kelvarin {
namespace {

TEST(ComputeGtk, MatchesThePlatformsHash) {
    struct Case {
        std::string skey;
        std::int32_t expected;
    };
    // Starts at 5381, then multiplies by 33 and adds the next character. For "abc": 5381*33+97 =
    // 177670, then *33+98 = 5863208, then *33+99 = 193485963.
    const Case cases[] = {
        {"", 5381},
        {"abc", 193485963},
        {"@AbCdEfGh1",
         [] {
             // Unsigned, so that overflow wraps by definition; the mask then keeps the low 31 bits
             // and the result cannot be negative.
             std::uint32_t h = 5381;
             for (char c : std::string("@AbCdEfGh1"))
                 h = h * 33 + static_cast<std::uint32_t>(c);
             return static_cast<std::int32_t>(h & 0x7FFFFFFF);
         }()},
        // A byte of 0x80 or above is added as a negative number: 5381*33 - 128.
        {"\x80", 5381 * 33 - 128},
        {"\xff", 5381 * 33 - 1},
        // The name and equals sign count when the cookie text had no "@".
        {"skey=abc",
         [] {
             std::uint32_t h = 5381;
             for (char c : std::string("skey=abc"))
                 h = h * 33 + static_cast<std::uint32_t>(c);
             return static_cast<std::int32_t>(h & 0x7FFFFFFF);
         }()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ComputeGtk(c.skey), c.expected) << c.skey;
    }
}

TEST(ComputeGtk, StaysWithin31BitsForLongKeys) {
    for (int length = 1; length < 200; length += 7) {
        const std::int32_t token = ComputeGtk(std::string(static_cast<size_t>(length), '\xfe'));
        EXPECT_GE(token, 0);
    }
    ComputeGtk("");
}

TEST(PercentEncode, EscapesLikeTheJavaScriptEscapeFunction) {
    struct Case {
        std::string in;
        std::string out;
    };
    // Works on characters, not UTF-8 bytes: below U+0100 an escape is %XX, from there on %uXXXX,
    // with a surrogate pair for the emoji. Despite the test's name the kept set differs from
    // JavaScript's escape, which leaves "-" and "." alone and escapes "=" and "?".
    const Case cases[] = {
        {"a/b=c?d", "a/b=c?d"},
        {"a b", "a%20b"},
        {"-", "%2D"},
        {".", "%2E"},
        {",", "%2C"},
        {"&", "%26"},
        {"%", "%25"},
        {"\n", "%0A"},
        {"é", "%E9"},
        {"\xc4\x80", "%u0100"},  // U+0100
        {"中", "%u4E2D"},
        {"贴条了", "%u8D34%u6761%u4E86"},
        {"\x7f", "\x7f"},
        {"\xc2\x80", "\xc2\x80"},  // U+0080 is kept
        {"😀", "%uD83D%uDE00"},     // walks UTF-16 code units
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PercentEncode(c.in), c.out) << c.in;
    }
}

TEST(UrlEncodeComponent, KeepsSafeTokensAndEscapesEverythingElse) {
    EXPECT_EQ(UrlEncodeComponent("123456789"), "123456789");
    EXPECT_EQ(UrlEncodeComponent("!ABC"), "%21ABC");
    EXPECT_EQ(UrlEncodeComponent("1&appid=1"), "1%26appid%3D1");
    EXPECT_EQ(UrlEncodeComponent("a b/c?d#e"), "a%20b%2Fc%3Fd%23e");
    // This encoder escapes the UTF-8 bytes one by one, where PercentEncode gives %u4E2D for the
    // same character.
    EXPECT_EQ(UrlEncodeComponent("中"), "%E4%B8%AD");
    // Escaped line breaks keep a value from starting a header line of its own.
    EXPECT_EQ(UrlEncodeComponent("x\r\nHost: y"), "x%0D%0AHost%3A%20y");
}

TEST(JoinIntegers, PutsTheSeparatorOnlyBetweenNeighbours) {
    EXPECT_EQ(JoinIntegers({}, ","), "");
    EXPECT_EQ(JoinIntegers({7}, ","), "7");
    EXPECT_EQ(JoinIntegers({1, -2, 2147483647}, ", "), "1, -2, 2147483647");
    // Written as a subtraction because 2147483648 does not fit in an int before the minus applies.
    EXPECT_EQ(IntegerToText(-2147483647 - 1), "-2147483648");
}

TEST(RandomFraction, StaysInItsRangeAndPrintsWithEightDecimals) {
    for (int i = 0; i < 1000; ++i) {
        const double r = RandomFraction();
        EXPECT_GE(r, 0.0);
        // The range reaches a little past 1, so callers cannot treat the result as an ordinary
        // fraction below 1.
        EXPECT_LT(r, 1.0737);
        char text[32];
        std::snprintf(text, sizeof text, "%.8f", r);
        EXPECT_EQ(std::string(text).find('.'), 1u);
    }
}

TEST(AppendToken, JoinsWithAmpersandOnlyWhenThePathHasAQuery) {
    EXPECT_EQ(AppendToken("/check?uin=1", 0), "/check?uin=1&g_tk=0");
    EXPECT_EQ(AppendToken("/api/", 12345), "/api/?g_tk=12345");
    EXPECT_EQ(AppendToken("", 7), "?g_tk=7");
    // A question mark alone counts as a query, even with nothing behind it.
    EXPECT_EQ(AppendToken("/x?", 7), "/x?&g_tk=7");
}

}  // namespace
}  // namespace kelvarin
