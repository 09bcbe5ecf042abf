#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "case_text.h"
#include "game/legacy_json.h"
#include "update/update_info.h"

namespace kelvarin {
namespace {

struct VersionCase {
    const char* document;
    std::int32_t version;
    bool newer;
};

// ctest shows the document, not the record's bytes.
void PrintTo(const VersionCase& c, std::ostream* out) {
    // GoogleTest finds PrintTo by argument-dependent lookup, so the overload must stay in the
    // namespace of its type; otherwise the raw bytes are printed.
    testing::PrintCaseText(c.document, out);
}

class VersionNumberTest : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionNumberTest, ReadsTheVersionAndDecides) {
    const UpdateInfo info = ReadVersionDocument(GetParam().document);
    EXPECT_EQ(info.version, GetParam().version);
    EXPECT_EQ(info.HasNewerVersion(), GetParam().newer);
}

// Fractions are cut toward zero, so 16.9 is 16 and no update. A string is not converted, not even
// "17". 4294967313 is 2^32 + 17 and would wrap to 17. -4294967279 would wrap to 17 as well and
// pass for an update, but held at the lower bound it is not newer. That bound is written as a
// subtraction because 2147483648 does not fit in a 32-bit int.
INSTANTIATE_TEST_SUITE_P(
    Documents, VersionNumberTest,
    ::testing::Values(
        VersionCase{R"({"version":16})", 16, false}, VersionCase{R"({"version":17})", 17, true},
        VersionCase{R"({"version":"17"})", 0, false}, VersionCase{R"({"version":16.9})", 16, false},
        VersionCase{R"({"version":17.0})", 17, true},
        VersionCase{R"({"version":-17.9})", -17, false},
        VersionCase{R"({"version":true})", 1, false}, VersionCase{R"({"version":null})", 0, false},
        VersionCase{R"({"version":[17]})", 0, false},
        VersionCase{R"({"version":{"v":17}})", 0, false},
        // Beyond 32 bits the number is held at the bound, not wrapped.
        VersionCase{R"({"version":4294967313})", 2147483647, true},
        VersionCase{R"({"version":18446744073709551615})", 2147483647, true},
        VersionCase{R"({"version":1e300})", 2147483647, true},
        VersionCase{R"({"version":-4294967279})", -2147483647 - 1, false},
        VersionCase{R"({})", 0, false}, VersionCase{R"(not json at all)", 0, false},
        VersionCase{R"([{"version":17}])", 0, false}, VersionCase{R"({"version":17)", 0, false},
        VersionCase{"", 0, false}));

struct TruthCase {
    const char* value;
    bool truth;
};

void PrintTo(const TruthCase& c, std::ostream* out) {
    testing::PrintCaseText(c.value, out);
}

class ForceUpdateTest : public ::testing::TestWithParam<TruthCase> {};

TEST_P(ForceUpdateTest, ReadsTruthLikeTheDocumentWriters) {
    // Both keys get the same value, so each case shows that they follow one rule. The value is
    // pasted in as JSON text, so a string case brings its own quotes.
    const std::string document = std::string(R"({"force_update":)") + GetParam().value +
                                 R"(,"delete_old":)" + GetParam().value + "}";
    const UpdateInfo info = ReadVersionDocument(document);
    EXPECT_EQ(info.force_update, GetParam().truth) << document;
    EXPECT_EQ(info.delete_old, GetParam().truth) << document;
}

// Zero, null, false and anything empty count as false, the rest as true. For strings and
// containers the length decides, not the content: "0" has one character and [0] has one element,
// so both are true.
INSTANTIATE_TEST_SUITE_P(
    Values, ForceUpdateTest,
    ::testing::Values(TruthCase{"true", true}, TruthCase{"false", false}, TruthCase{"1", true},
                      TruthCase{"0", false}, TruthCase{"-3", true}, TruthCase{"0.0", false},
                      TruthCase{"0.5", true}, TruthCase{R"("0")", true}, TruthCase{R"("")", false},
                      TruthCase{"[]", false}, TruthCase{"[0]", true}, TruthCase{"{}", false},
                      TruthCase{R"({"a":0})", true}, TruthCase{"null", false}));

TEST(VersionDocumentTest, ReadsEveryKeyOfAFullDocument) {
    // "谢谢大家给我送钱啊！" in GBK, as the site writes it.
    const std::string document =
        "{\"version\":17,\"version_name\":\"2.1.6\",\"update_size\":70123,\"force_update\":1,"
        "\"delete_old\":0,"
        "\"alert_url\":\"http://m/a.html\",\"update_url\":\"http://m/p.zip\","
        "\"open_url\":\"http://m/o\",\"exit_url\":\"http://m/e\",\"login_url\":\"http://m/l\","
        "\"default_confis_msg\":\"\xd0\xbb\xd0\xbb\xb4\xf3\xbc\xd2\xb8\xf8\xce\xd2\xcb\xcd\xc7"
        "\xae\xb0\xa1\xa3\xa1\",\"extra\":[1,2,3]}";
    // The unknown key "extra" does no harm, and the ten characters of the message, two GBK bytes
    // each, come back as the text of the literal below.
    const UpdateInfo info = ReadVersionDocument(document);
    EXPECT_EQ(info.version, 17);
    EXPECT_EQ(info.version_name, "2.1.6");
    EXPECT_EQ(info.update_size, 70123);
    EXPECT_TRUE(info.force_update);
    EXPECT_FALSE(info.delete_old);
    EXPECT_EQ(info.alert_url, "http://m/a.html");
    EXPECT_EQ(info.update_url, "http://m/p.zip");
    EXPECT_EQ(info.open_url, "http://m/o");
    EXPECT_EQ(info.exit_url, "http://m/e");
    EXPECT_EQ(info.login_url, "http://m/l");
    EXPECT_EQ(info.default_confis_msg, "谢谢大家给我送钱啊！");
}

TEST(VersionDocumentTest, AbsentOrMistypedKeysTakeTheirEmptyValues) {
    // A fresh record carries a built-in message; one read from a document does not keep it.
    EXPECT_EQ(UpdateInfo{}.default_confis_msg, "谢谢大家给我送钱啊！");

    const UpdateInfo info = ReadVersionDocument(
        R"({"version":17,"update_size":"70123","alert_url":5,"update_url":null,"open_url":["x"]})");
    // The number was sent as a string, which is not converted.
    EXPECT_EQ(info.update_size, 0);
    EXPECT_EQ(info.alert_url, "");
    EXPECT_EQ(info.update_url, "");
    EXPECT_EQ(info.open_url, "");
    EXPECT_EQ(info.default_confis_msg, "") << "an answer without the key empties it";

    const UpdateInfo malformed = ReadVersionDocument("var v = {");
    EXPECT_EQ(malformed.version, 0);
    EXPECT_FALSE(malformed.force_update);
    EXPECT_EQ(malformed.default_confis_msg, "");
}

TEST(VersionDocumentTest, NestingBeyondTheReadersLimitIsJustMalformed) {
    // The version stands before the 5000 brackets, yet the result is 0: nothing read ahead of the
    // failure is kept.
    const std::string deep = R"({"version":17,"x":)" + std::string(5000, '[') + "}";
    EXPECT_EQ(ReadVersionDocument(deep).version, 0);
}

TEST(VersionDocumentTest, EscapedAndRawCharactersReadAlike) {
    const UpdateInfo escaped =
        ReadVersionDocument(R"({"default_confis_msg":"\u8c22\u8c22 ok \"q\" \\u \/"})");
    EXPECT_EQ(escaped.default_confis_msg, "谢谢 ok \"q\" \\u /");

    const UpdateInfo raw = ReadVersionDocument("{\"default_confis_msg\":\"\xd0\xbb\xd0\xbb\"}");
    EXPECT_EQ(raw.default_confis_msg, "谢谢");
}

TEST(VersionDocumentTest, OnlyAddressesOfTwoCharactersOrMoreAreOpened) {
    EXPECT_FALSE(ShouldOpenAddress(""));
    EXPECT_FALSE(ShouldOpenAddress("x"));
    // This character takes several bytes in UTF-8, so the limit counts characters, not bytes.
    EXPECT_FALSE(ShouldOpenAddress("页"));
    EXPECT_TRUE(ShouldOpenAddress("ab"));
    EXPECT_TRUE(ShouldOpenAddress(ReadVersionDocument(R"({"open_url":"http://m/"})").open_url));
    EXPECT_FALSE(ShouldOpenAddress(ReadVersionDocument(R"({"open_url":"#"})").open_url));
}

struct EscapeCase {
    std::string json;
    std::string legacy;
};

void PrintTo(const EscapeCase& c, std::ostream* out) {
    testing::PrintCaseText(c.json, out);
}

class UnicodeEscapesTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(UnicodeEscapesTest, TurnsEscapesIntoLegacyBytes) {
    std::string legacy;
    // On false the output is not used and the input stands, so a case with nothing to rewrite
    // expects its own text.
    if (!RewriteEscapesToLegacy(GetParam().json, legacy)) {
        legacy = GetParam().json;
    }
    EXPECT_EQ(legacy, GetParam().legacy);
}

// The result is still to be parsed as JSON. A raw quote would end the string early and a raw line
// feed is not allowed inside one, so those escapes stay. U+4E57 is 81 5C in GBK, and 5C is the
// backslash, hence the expected 81 5C 5C. Incomplete escapes pass through unchanged, and so does a
// lone backslash at the very end of the input.
INSTANTIATE_TEST_SUITE_P(
    Texts, UnicodeEscapesTest,
    ::testing::Values(
        EscapeCase{R"("\u8c22")", "\"\xd0\xbb\""}, EscapeCase{R"("\u0041\u0062")", "\"Ab\""},
        // The escapes of the quote, the backslash and control characters stay escapes.
        EscapeCase{R"("\u0022\u005c\u000a")", R"("\u0022\u005c\u000a")"},
        // An escaped backslash is not the start of a \u escape.
        EscapeCase{R"("\\u8c22")", R"("\\u8c22")"}, EscapeCase{R"("\u12")", R"("\u12")"},
        EscapeCase{R"("\uzzzz")", R"("\uzzzz")"},
        // Not in the code page, lone surrogates, and a pair outside the code page (each of
        // its two units becomes "?", as the game's answers are read).
        EscapeCase{R"("\u0e01")", "\"?\""}, EscapeCase{R"("\ud800x")", "\"?x\""},
        EscapeCase{R"("\udc00")", "\"?\""}, EscapeCase{R"("\ud83d\ude00")", "\"??\""},
        // A legacy trail byte that is a backslash is escaped so that it survives parsing.
        EscapeCase{R"("\u4e57")", "\"\x81\\\\\""}, EscapeCase{"\\", "\\"}));

// The other half of the round trip: the parser turns 81 5C 5C back into 81 5C, which converts to
// the one character. With a single 5C it would meet the invalid escape \! instead.
TEST(VersionDocumentTest, ATrailByteBackslashSurvivesTheParse) {
    const UpdateInfo info = ReadVersionDocument(R"({"default_confis_msg":"\u4e57!"})");
    EXPECT_EQ(info.default_confis_msg, "乗!");
}

}  // namespace
}  // namespace kelvarin
