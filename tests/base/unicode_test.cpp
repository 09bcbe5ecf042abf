/*
 * Checks the conversions between UTF-8 and UTF-16, the validity test, the masking of control
 * characters and the formatting of texts. Good texts must survive a round trip unchanged, while
 * broken input is compared with the exact replacement characters expected for it. The tables carry
 * a name per case, which is printed when a comparison fails.
 */
#include "base/unicode.h"

#include <gtest/gtest.h>

#include "base/string_format.h"

namespace kelvarin {
namespace {

TEST(Unicode, RoundTripsEveryPlane) {
    const std::string texts[] = {"", "abc", "é", "停车位", "😀 emoji", "\x7f"};
    for (const auto& text : texts) {
        EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(text)), text) << text;
        EXPECT_TRUE(IsValidUtf8(text)) << text;
    }
    // U+1F600 less 0x10000 is 0xF600: its upper ten bits, 0x3D, give 0xD83D and its lower ten,
    // 0x200, give 0xDE00.
    EXPECT_EQ(Utf8ToUtf16("😀"), (std::u16string{0xD83D, 0xDE00}));
    // Code points are counted: the same text has 11 bytes in UTF-8 and 5 units in UTF-16.
    EXPECT_EQ(Utf8Length("停车a😀"), 4u);
}

TEST(Unicode, BadInputBecomesReplacementCharacters) {
    struct Case {
        const char* name;
        std::string bytes;
        std::u16string utf16;
    };
    // A broken sequence yields one U+FFFD per byte, not one per sequence. Literals are split after
    // a hex escape because a following b would be read as another hex digit.
    const Case cases[] = {
        {"lone continuation byte",
         "a\x80"
         "b",
         u"a\uFFFDb"},
        {"overlong slash", "\xc0\xaf", u"\uFFFD\uFFFD"},
        {"encoded surrogate", "\xed\xa0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"cut-off sequence", "ab\xe5\x81", u"ab\uFFFD\uFFFD"},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"GBK bytes", "\xc3\xfb\xd7\xd6", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(IsValidUtf8(c.bytes)) << c.name;
        EXPECT_EQ(Utf8ToUtf16(c.bytes), c.utf16) << c.name;
    }
    EXPECT_EQ(Utf16ToUtf8(std::u16string{u'a', 0xD800, u'b'}),
              "a\xef\xbf\xbd"
              "b");
    EXPECT_EQ(Utf16ToUtf8(std::u16string{0xDC00}), "\xef\xbf\xbd");
}

TEST(Unicode, ControlCharactersBecomeReplacementCharacters) {
    struct Case {
        const char* name;
        std::string text;
        std::string shown;
    };
    // A C1 control takes two bytes in UTF-8 but becomes one U+FFFD. The explicit length 5 keeps
    // the NUL and the c behind it in the string.
    const Case cases[] = {
        {"plain text stays", "停车 abc 😀 ~", "停车 abc 😀 ~"},
        {"line feed and carriage return", "a\nb\rc",
         "a\uFFFD"
         "b\uFFFD"
         "c"},
        {"tab and NUL", std::string("a\tb\0c", 5),
         "a\uFFFD"
         "b\uFFFD"
         "c"},
        {"escape sequence", "\x1b[31mred", "\uFFFD[31mred"},
        {"DEL", "a\x7f", "a\uFFFD"},
        {"C1 control",
         "a\xc2\x9b"
         "31m\xc2\x85",
         "a\uFFFD"
         "31m\uFFFD"},
        {"first character past C1 stays", "\xc2\xa0", "\xc2\xa0"},
        {"invalid UTF-8",
         "a\x9b"
         "b",
         "a\uFFFD"
         "b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReplaceControlCharacters(c.text), c.shown) << c.name;
    }
}

TEST(StringPrintf, FormatsShortAndLongTexts) {
    EXPECT_EQ(StringPrintf("[%s] %s", "12:00:00", "开始"), "[12:00:00] 开始");
    const std::string longText(1000, 'x');
    EXPECT_EQ(StringPrintf("%s|%d", longText.c_str(), 7), longText + "|7");
    EXPECT_EQ(StringPrintf("%.8f", 0.5), "0.50000000");
}

}  // namespace
}  // namespace kelvarin
