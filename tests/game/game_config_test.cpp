/*
 * Follows a game config from compressed bytes to lookup tables: inflating under a size cap,
 * parsing the legacy JSON, and decoding car models and message texts. DownloadGameConfig covers
 * fetching, inflating and parsing and hands back JSON; DecodeGameTables is a separate step that
 * replaces what the tables held before. The download tests serve the file from a local server and
 * also check the request that asked for it.
 */
#include "game/game_config.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "game/legacy_json.h"
#include "raw_http_server.h"
#include "text_match.h"
#include "transport/codepage.h"
#include "transport/platform_session.h"
#include "transport/services.h"

namespace kelvarin {
namespace {

using testing::RawHttpServer;

using testing::DigitsBetween;

// compressBound gives the worst-case size for the buffer, and compress2 then overwrites size with
// the real length. Without the final resize, the stream would carry a tail of zero bytes.
std::string Compress(const std::string& text) {
    uLongf size = compressBound(static_cast<uLong>(text.size()));
    std::string out(size, '\0');
    EXPECT_EQ(
        compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                  reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()), 9),
        Z_OK);
    out.resize(size);
    return out;
}

TEST(GameConfig, InflatesOneStreamWithinTheCap) {
    const std::string text(1000, 'a');
    const std::string stream = Compress(text);
    struct Case {
        const char* name;
        std::string input;
        size_t capacity;
        bool ok;
    };
    // The capacity is inclusive: 1000 bytes pass at 1000 and fail at 999. Cutting five bytes
    // removes the four-byte checksum that ends a zlib stream and one byte before it, so the stream
    // never finishes.
    const Case cases[] = {
        {"fits exactly", stream, 1000, true},
        {"one byte too big", stream, 999, false},
        {"bytes after the stream are ignored", stream + "trailing", 1000, true},
        {"cut off", stream.substr(0, stream.size() - 5), 1000, false},
        {"not a zlib stream", "{\"cars_config\":{}}", 1000, false},
        {"empty", "", 1000, false},
    };
    for (const auto& c : cases) {
        // A refused input must leave the output string alone, even if part of the stream could be
        // inflated.
        std::string json = "untouched";
        EXPECT_EQ(InflateGameConfig(c.input, json, c.capacity), c.ok) << c.name;
        EXPECT_EQ(json, c.ok ? text : "untouched") << c.name;
    }
}

TEST(GameConfig, RefusesAFileThatInflatesBeyondOneMebibyte) {
    std::string json;
    const std::string fits = Compress(std::string(kGameConfigCapacity, ' '));
    EXPECT_TRUE(InflateGameConfig(fits, json));
    EXPECT_EQ(json.size(), kGameConfigCapacity);
    // A small file that would inflate to 64 MiB: refused without inflating it all.
    const std::string bomb = Compress(std::string(64 * kGameConfigCapacity, ' '));
    // Guards the premise of the test: the input itself is small, so the refusal has to come from
    // the inflated size.
    EXPECT_LT(bomb.size(), 100000u);
    EXPECT_FALSE(InflateGameConfig(bomb, json));
}

TEST(GameConfig, TheTwoTables) {
    Json::Value config;
    ASSERT_TRUE(ParseLegacyJson(
        R"({"cars_config":{"3":{"name":"\u5954\u9a70","revenue":10},"12":{"name":"b"},)"
        R"("zz":{"name":"c"},"03":{"name":"d"}},)"
        R"("app_msg_config":{"5":"\u4e0d\u662f\u597d\u53cb","9":7},"other":1})",
        config));
    GameTables tables;
    // Absent from the expected messages below, which shows that decoding replaces old entries
    // instead of merging into them.
    tables.messageByCode[1] = "old";
    DecodeGameTables(config, tables);
    ASSERT_EQ(tables.carTypeList.size(), 4u);
    std::vector<std::string> names;
    for (const auto& model : tables.carTypeList) {
        names.push_back(model->name);
    }
    // jsoncpp keeps members sorted by name as text, so the order is "03", "12", "3", "zz", not
    // that of the file or of the numbers. The list keeps all four models, while "03" and "3" share
    // one id in the map.
    EXPECT_EQ(names, (std::vector<std::string>{"d", "b", "奔驰", "c"}));
    EXPECT_EQ(tables.carTypeById.at(12)->name, "b");
    EXPECT_EQ(tables.carTypeById.at(0)->name, "c");     // a name that is no number
    EXPECT_EQ(tables.carTypeById.at(3)->name, "奔驰");  // "03" and "3": the later one wins
    // The file gives this model a revenue of 10, so rate is not a plain copy of it.
    EXPECT_EQ(tables.carTypeById.at(3)->rate, 2);
    // Message 9 is a number in the file, not a text: its entry stays, with empty text.
    EXPECT_EQ(tables.messageByCode, (MessageByCode{{5, "不是好友"}, {9, ""}}));

    // No message table: the models alone. A list of models is walked as well.
    ASSERT_TRUE(ParseLegacyJson(R"({"cars_config":[{"name":"a"},{"name":"b"}]})", config));
    DecodeGameTables(config, tables);
    EXPECT_TRUE(tables.messageByCode.empty());
    ASSERT_EQ(tables.carTypeList.size(), 2u);
    // A list has no member names, so the position serves as the id and the second model gets 1.
    EXPECT_EQ(tables.carTypeById.at(1)->name, "b");

    ASSERT_TRUE(ParseLegacyJson(R"({"cars_config":"none"})", config));
    DecodeGameTables(config, tables);
    EXPECT_TRUE(tables.carTypeList.empty());
    EXPECT_TRUE(tables.carTypeById.empty());
}

class DownloadTest : public ::testing::Test {
protected:
    PlatformSession session_;
};

TEST_F(DownloadTest, FetchesInflatesAndParsesTheFile) {
    // The name goes in as legacy bytes and is expected as UTF-8 at the end, so the code page
    // conversion is covered too.
    const std::string file =
        Compress("{\"cars_config\":{\"1\":{\"name\":\"" + WideToAnsi("夏利") + "\"}}}");
    RawHttpServer server([&](const RawHttpServer::Request&) {
        return RawHttpServer::Answer(file, 200, {"Content-Type: application/octet-stream"});
    });
    session_.SetServices(Services::AllAt(server.host()));
    Json::Value root;
    ASSERT_TRUE(DownloadGameConfig(session_, root));
    GameTables tables;
    DecodeGameTables(root, tables);
    ASSERT_EQ(tables.carTypeList.size(), 1u);
    EXPECT_EQ(tables.carTypeList[0]->name, "夏利");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    // "?0." and eight digits (rarely "?1.").
    const std::string line = requests[0].requestLine();
    // A value below 1 can start with "1." once it is rounded: 0.999999996 to eight digits is
    // 1.00000000.
    EXPECT_TRUE(DigitsBetween(line, "GET /app347/game_configs.1.1.57.bin?0.", " HTTP/1.0", 8, 8) ||
                DigitsBetween(line, "GET /app347/game_configs.1.1.57.bin?1.", " HTTP/1.0", 8, 8))
        << requests[0].requestLine();
}

TEST_F(DownloadTest, AFileThatCannotBeReadIsAFailure) {
    std::string answer;
    // The handler holds answer by reference, so answer is declared first and outlives the server;
    // assigning to it changes the next reply.
    RawHttpServer server([&](const RawHttpServer::Request&) { return answer; });
    session_.SetServices(Services::AllAt(server.host()));
    // Each case fails at another stage: a valid file under a 404 status, a body that does not
    // inflate, and one that inflates to unfinished JSON.
    const std::string cases[] = {
        RawHttpServer::Answer(Compress("{}"), 404),
        RawHttpServer::Answer("not compressed"),
        RawHttpServer::Answer(Compress("{\"cars_config\":")),
    };
    for (const auto& c : cases) {
        answer = c;
        Json::Value root;
        EXPECT_FALSE(DownloadGameConfig(session_, root));
    }
}

}  // namespace
}  // namespace kelvarin
