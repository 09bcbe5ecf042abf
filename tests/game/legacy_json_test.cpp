#include "game/legacy_json.h"

#include <gtest/gtest.h>

#include "game/json_reading.h"
#include "transport/codepage.h"

namespace kelvarin {
namespace {

// The text of member "t" of a one-member document, as the decoders read it.
std::string ReadT(const std::string& document) {
    Json::Value root;
    EXPECT_TRUE(ParseLegacyJson(document, root)) << document;
    return ReadText(Member(root, "t"));
}

TEST(LegacyJson, ANameArrivesIntactInEveryForm) {
    const std::string gbk = WideToAnsi("张三的车位");
    struct Case {
        const char* form;
        std::string document;
    };
    const Case cases[] = {
        {"legacy bytes", "{\"t\":\"" + gbk + "\"}"},
        {"escapes", R"({"t":"\u5f20\u4E09\u7684\u8f66\u4f4d"})"},
        {"bytes and escapes mixed", "{\"t\":\"\\u5f20" + WideToAnsi("三的") + "\\u8f66\\u4f4d\"}"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadT(c.document), "张三的车位") << c.form;
    }
}

TEST(LegacyJson, RewritesOnlyTheEscapesThatAreCharacters) {
    struct Case {
        const char* name;
        const char* document;
        std::string text;
    };
    const Case cases[] = {
        {"escaped quote and backslash stay escapes", R"({"t":"a\u0022b\u005cc\"d\\e"})",
         "a\"b\\c\"d\\e"},
        // They parse as the control characters, which the decoders then show as U+FFFD.
        {"control characters stay escapes", R"({"t":"a\u000Ab\u0000c"})",
         "a\uFFFD"
         "b\uFFFD"
         "c"},
        {"an escaped backslash before u is no escape", R"({"t":"\\u4e2d"})", "\\u4e2d"},
        {"ASCII escapes", R"({"t":"\u0041\u002f"})", "A/"},
        {"unrepresentable unit", R"({"t":"x\u0e01y"})", "x?y"},
        {"each half of a surrogate pair", R"({"t":"\ud83d\ude00!"})",
         "?"
         "?!"},
        {"a lone surrogate", R"({"t":"\udc00"})", "?"},
        // 乗 is 0x81 0x5C in the legacy code page: its trail byte must not start an escape.
        {"a trail byte that is a backslash", R"({"t":"\u4e57\u4e2d"})", "乗中"},
        {"escapes in member names", R"({"\u0074":"ok"})", "ok"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadT(c.document), c.text) << c.name;
    }
}

TEST(LegacyJson, OnlyTextsAreRewritten) {
    std::string out;
    EXPECT_FALSE(RewriteEscapesToLegacy(R"({"a":1,"b":"\n"})", out));
    ASSERT_TRUE(RewriteEscapesToLegacy(R"({"a":"\u4e2d"} \u4e2d)", out));
    EXPECT_EQ(out, "{\"a\":\"" + WideToAnsi("中") + "\"} \\u4e2d");

    Json::Value root;
    EXPECT_FALSE(ParseLegacyJson(R"({"a":\u0031})", root));
    EXPECT_FALSE(ParseLegacyJson(R"({"a":"\u12"})", root));
    EXPECT_FALSE(ParseLegacyJson("", root));
    EXPECT_FALSE(ParseLegacyJson("{\"a\":\"\\", root));
    // Nesting past the parser's depth limit is refused, not thrown.
    EXPECT_FALSE(ParseLegacyJson(std::string(5000, '[') + std::string(5000, ']'), root));
}

TEST(LegacyJson, LegacyToUtf8PassesAsciiAndConvertsTheRest) {
    EXPECT_EQ(LegacyToUtf8("abc 123"), "abc 123");
    EXPECT_EQ(LegacyToUtf8(WideToAnsi("停车")), "停车");
    EXPECT_EQ(LegacyToUtf8(""), "");
    // Bytes that are no legacy text become "?", whatever follows them.
    EXPECT_EQ(LegacyToUtf8("a\xff" + WideToAnsi("车")), "a?车");
    EXPECT_EQ(LegacyToUtf8(WideToAnsi("车") + "\x81"), "车?");
}

}  // namespace
}  // namespace kelvarin
