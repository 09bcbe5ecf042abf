/*
 * Checks the layer beneath the settings files: JSON is serialized to compact text, encoded as
 * UTF-16 little-endian and written, and reading takes the same way back. The text tests need no
 * folder; the others write real files and look at size, nesting and failures. Reading answers a
 * bad file with an empty optional. Writing applies the reader's size limit beforehand, so a value
 * too large to be read back does not replace a good file.
 */
#include "settings/json_file.h"

#include <gtest/gtest.h>

#include <string>

#include "temp_home.h"

namespace kelvarin {
namespace {

using JsonFileTest = testing_support::TempHome;

TEST(SettingsTextTest, EncodesUtf16LittleEndianWithoutByteOrderMark) {
    // "停" is U+505C; the emoji needs a surrogate pair.
    const std::string text = "{\"a\":\"\xE5\x81\x9C\xF0\x9F\x98\x80\"}\n";
    const std::string bytes = EncodeSettingsText(text);
    // The length is given because the literal is full of zero bytes: 12 units make 24 bytes.
    // U+505C is stored low byte first as 5C 50, and the emoji U+1F600 becomes D83D DE00, stored as
    // 3D D8 00 DE.
    const std::string expected("{\0\"\0a\0\"\0:\0\"\0\x5C\x50\x3D\xD8\x00\xDE\"\0}\0\n\0", 24);
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(DecodeSettingsText(bytes), text);
}

TEST(SettingsTextTest, DecodingSkipsByteOrderMarkAndOddTrailingByte) {
    EXPECT_EQ(DecodeSettingsText(std::string("\xFF\xFE{\0}\0", 6)), "{}");
    // Five bytes are two whole units and one left over; the last byte is dropped.
    EXPECT_EQ(DecodeSettingsText(std::string("{\0}\0\n", 5)), "{}");
}

TEST(SettingsTextTest, SerializesCompactlyWithSortedKeysAndTextAsItself) {
    Json::Value value(Json::objectValue);
    value["b"] = "引号\"反斜杠\\换行\n/";
    // Keys sort by byte value, so the capital B (0x42) comes before the small a (0x61).
    value["B"] = -1;
    value["a"] = Json::Value(Json::arrayValue);
    value["a"].append(true);
    EXPECT_EQ(SerializeSettingsJson(value),
              "{\"B\":-1,\"a\":[true],\"b\":\"引号\\\"反斜杠\\\\换行\\n/\"}\n");
}

TEST_F(JsonFileTest, WrittenFileReadsBack) {
    Json::Value value(Json::objectValue);
    value["text"] = "停车位 \xF0\x9F\x98\x80";
    value["number"] = 4294967295u;
    const auto path = folder_ / "x.dat";
    ASSERT_TRUE(WriteJsonFile(path, value));
    const auto read = ReadJsonFile(path);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ((*read)["text"].asString(), value["text"].asString());
    EXPECT_EQ((*read)["number"].asUInt(), 4294967295u);
}

TEST_F(JsonFileTest, UnreadableFilesGiveNothing) {
    const std::string valid = EncodeSettingsText("{}\n");
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The UTF-8 case has 8 bytes, which pair up into 4 unrelated characters and so are not JSON.
    // The last case would be valid JSON, so its size alone must cause the refusal.
    const Case cases[] = {
        {"empty", ""},
        {"not json", EncodeSettingsText("{\"a\":")},
        {"utf-8 instead of utf-16", "{\"a\":1}\n"},
        {"too large", EncodeSettingsText("{}" + std::string(kMaxSettingsFileBytes, ' '))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(folder_ / "bad.dat", c.bytes);
        EXPECT_FALSE(ReadJsonFile(folder_ / "bad.dat").has_value());
    }
    EXPECT_FALSE(ReadJsonFile(folder_ / "missing.dat").has_value());
    // A folder can often be opened like a file, so it is checked apart from the missing one.
    EXPECT_FALSE(ReadJsonFile(folder_).has_value());
}

TEST_F(JsonFileTest, NestingPastTheParsersLimitIsAnUnreadableFile) {
    // The parser allows 1,000 levels; one more used to end the program at every start.
    struct Case {
        size_t depth;
        bool readable;
    };
    // The outer object is the first level, so a depth of 1000 is that object plus 999 arrays.
    for (const Case c : {Case{1000, true}, Case{1001, false}, Case{100000, false}}) {
        SCOPED_TRACE(c.depth);
        const std::string text =
            "{\"a\":" + std::string(c.depth - 1, '[') + std::string(c.depth - 1, ']') + "}";
        WriteBytes(folder_ / "deep.dat", EncodeSettingsText(text));
        EXPECT_EQ(ReadJsonFile(folder_ / "deep.dat").has_value(), c.readable);
    }
}

TEST_F(JsonFileTest, AValueWhoseFileTheReaderWouldRefuseIsNotWritten) {
    const auto path = folder_ / "x.dat";
    Json::Value old(Json::objectValue);
    old["kept"] = "旧";
    ASSERT_TRUE(WriteJsonFile(path, old));
    const std::string oldBytes = ReadBytes(path);

    // Two bytes per character in the file: half the limit in text is already too much.
    Json::Value big(Json::objectValue);
    // These characters alone fill the limit in bytes; the 12 around them, braces, quotes, key,
    // colon and newline, add 24 more.
    big["list"] = std::string(kMaxSettingsFileBytes / 2, '1');
    EXPECT_FALSE(WriteJsonFile(path, big));
    EXPECT_EQ(ReadBytes(path), oldBytes);
    // One entry means that the refused write left no temporary file beside the old one.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_),
                            std::filesystem::directory_iterator()),
              1);

    // The largest value that fits is still written and read back.
    big["list"] = std::string(kMaxSettingsFileBytes / 2 - 12, '1');  // {"list":"…"} and \n
    ASSERT_TRUE(WriteJsonFile(path, big));
    // The list is 12 characters short of half the limit and the rest of the text adds those 12, so
    // the file is exactly at the limit.
    EXPECT_EQ(std::filesystem::file_size(path), kMaxSettingsFileBytes);
    EXPECT_TRUE(ReadJsonFile(path).has_value());
}

TEST_F(JsonFileTest, FileOfExactlyTheSizeLimitIsRead) {
    // Two bytes per character: the brace pair plus padding fills the limit exactly.
    const std::string text = "{" + std::string(kMaxSettingsFileBytes / 2 - 2, ' ') + "}";
    WriteBytes(folder_ / "big.dat", EncodeSettingsText(text));
    ASSERT_EQ(std::filesystem::file_size(folder_ / "big.dat"), kMaxSettingsFileBytes);
    EXPECT_TRUE(ReadJsonFile(folder_ / "big.dat").has_value());

    // One more space adds two bytes. The text is still valid JSON, so the size is what makes it
    // unreadable.
    WriteBytes(folder_ / "big.dat", EncodeSettingsText(text + " "));
    EXPECT_FALSE(ReadJsonFile(folder_ / "big.dat").has_value());
}

}  // namespace
}  // namespace kelvarin
