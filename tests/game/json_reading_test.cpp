/*
 * Pins how single JSON values become integers, truth values, decimal numbers and texts. A value of
 * the wrong type gives 0, false or an empty text instead of an error. Member returns null when
 * asked to look inside something that is no object, so lookups can be chained and handed straight
 * to a reader.
 */
#include "game/json_reading.h"

#include <gtest/gtest.h>

#include "game/legacy_json.h"
#include "transport/codepage.h"

namespace kelvarin {
namespace {

Json::Value Parse(const std::string& text) {
    Json::Value root;
    EXPECT_TRUE(ParseLegacyJson(text, root)) << text;
    return root;
}

TEST(JsonReading, IntegerReading) {
    const Json::Value root = Parse(R"({"int":-7,"real":2.9,"negreal":-2.9,"true":true,
        "false":false,"text":"12","null":null,"array":[1],"object":{"a":1},
        "big":4294967296,"small":-4294967296,"huge":1e300,"unsigned":18446744073709551615})");
    // Reals are cut toward zero, so -2.9 gives -2. Values out of range stop at the nearest 32-bit
    // limit: 4294967296 gives 2147483647, where wrapping would give 0. Numbers inside texts are
    // not read here.
    const std::pair<const char*, std::int32_t> cases[] = {
        {"int", -7},          {"real", 2},
        {"negreal", -2},      {"true", 1},
        {"false", 0},         {"text", 0},
        {"null", 0},          {"array", 0},
        {"object", 0},        {"missing", 0},
        {"big", 2147483647},  {"small", -2147483647 - 1},
        {"huge", 2147483647}, {"unsigned", 2147483647},
    };
    for (const auto& [key, expected] : cases) {
        EXPECT_EQ(ReadInt(Member(root, key)), expected) << key;
    }
}

TEST(JsonReading, TruthReading) {
    const Json::Value root = Parse(R"({"zero":0,"one":1,"realzero":0.0,"real":0.5,"true":true,
        "false":false,"empty":"","text":"0","null":null,"array":[],"full":[0],"object":{},
        "members":{"a":0}})");
    // Texts, arrays and objects count as true as soon as they are not empty. What they contain is
    // not looked at, so "0", [0] and {"a":0} are all true.
    const std::pair<const char*, bool> cases[] = {
        {"zero", false},   {"one", true},      {"realzero", false}, {"real", true},
        {"true", true},    {"false", false},   {"empty", false},    {"text", true},
        {"null", false},   {"array", false},   {"full", true},      {"object", false},
        {"members", true}, {"missing", false},
    };
    for (const auto& [key, expected] : cases) {
        EXPECT_EQ(ReadTruth(Member(root, key)), expected) << key;
    }
}

TEST(JsonReading, DecimalTextReading) {
    // Leading spaces and a sign are accepted, and reading stops at the first character that is no
    // digit: "12.9" gives 12, and "0x1A" gives 0 because it stops at the x. Numbers too large for
    // 32 bits stop at the limit.
    const std::pair<const char*, std::int32_t> texts[] = {
        {"24", 24},
        {"  -5x", -5},
        {"+7", 7},
        {"abc", 0},
        {"", 0},
        {"12.9", 12},
        {"0x1A", 0},
        {"99999999999", 2147483647},
        {"-99999999999", -2147483647 - 1},
    };
    for (const auto& [text, expected] : texts) {
        EXPECT_EQ(DecimalTextToInt(text), expected) << text;
    }
    // The game sends these numbers as texts; a JSON number is not read.
    const Json::Value root = Parse(R"({"text":"48","number":48})");
    EXPECT_EQ(ReadDecimalText(Member(root, "text")), 48);
    // ReadInt is the reverse and gives 0 for the text "12" above, so the reader has to match the
    // type the game sends.
    EXPECT_EQ(ReadDecimalText(Member(root, "number")), 0);
}

TEST(JsonReading, TextReadingAndNames) {
    const std::string gbk = WideToAnsi("李四");
    // Both encodings sit in one document, so the choice between them has to be made for each
    // value.
    const Json::Value root =
        Parse("{\"gbk\":\"" + gbk + "\",\"utf8\":\"王五\",\"number\":5,\"empty\":\"\"}");
    EXPECT_EQ(ReadText(Member(root, "gbk")), "李四");
    EXPECT_EQ(ReadText(Member(root, "number")), "");
    // Nicks are taken as UTF-8 when they are valid UTF-8, as legacy bytes otherwise.
    EXPECT_EQ(ReadNameText(Member(root, "utf8")), "王五");
    EXPECT_EQ(ReadNameText(Member(root, "gbk")), "李四");
    EXPECT_EQ(ReadNameText(Member(root, "empty")), "");
    EXPECT_EQ(ReadNameText(Member(root, "number")), "");
}

TEST(JsonReading, MemberOfANonObjectIsNull) {
    const Json::Value root = Parse(R"({"a":[1,2],"s":"x"})");
    // jsoncpp's own lookup by name requires an object or null, so Member has to check the type
    // before it looks.
    EXPECT_TRUE(Member(Member(root, "a"), "b").isNull());
    EXPECT_TRUE(Member(Member(root, "s"), "b").isNull());
    EXPECT_TRUE(Member(Json::Value(5), "b").isNull());
}

}  // namespace
}  // namespace kelvarin
