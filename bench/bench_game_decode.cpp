// Decoding the two big documents of the game against a bare jsoncpp parse of the same bytes:
// the user's own scene with 2,000 friends and 4 places, and the configuration file.
#include <benchmark/benchmark.h>
#include <json/reader.h>
#include <zlib.h>

#include <memory>
#include <string>

#include "base/string_format.h"
#include "game/answer_envelope.h"
#include "game/decoders.h"
#include "game/game_config.h"
#include "game/legacy_json.h"
#include "transport/codepage.h"

namespace kelvarin {
namespace {

constexpr std::int64_t kNow = 1300000000;
constexpr int kFriends = 2000;
constexpr int kModels = 80;

// Each character here takes three bytes in UTF-8, and the escaping in Nick relies on that: it
// would turn a two-byte or four-byte character into a wrong code.
const char* const kNames[] = {"张三", "李四的车位", "王五", "赵六六", "停车大王", "小明"};

// A nick as the game sends it: legacy bytes, or \u escapes for every other friend.
std::string Nick(int i, bool escaped) {
    // The remainder picks one of the six names and the number keeps nicks distinct: 7 gives the
    // second name followed by 7.
    const std::string name = StringPrintf("%s%d", kNames[i % 6], i);
    if (!escaped) {
        return WideToAnsi(name);
    }
    std::string out;
    // Escape every non-ASCII character of the UTF-8 text.
    for (size_t pos = 0; pos < name.size();) {
        // Plain char may be signed, and then a lead byte such as 0xE5 would be negative and pass
        // the ASCII test below.
        const auto lead = static_cast<unsigned char>(name[pos]);
        if (lead < 0x80) {
            out += name[pos++];
            continue;
        }
        // Joins 4 bits of the lead byte with 6 bits of each following byte. For the first
        // character of the first name, bytes E5 BC A0 give 0x5000 + 0x0F00 + 0x20 = 0x5F20,
        // written as four hex digits after the backslash and u.
        const unsigned code = ((lead & 0x0Fu) << 12) |
                              ((static_cast<unsigned char>(name[pos + 1]) & 0x3Fu) << 6) |
                              (static_cast<unsigned char>(name[pos + 2]) & 0x3Fu);
        out += StringPrintf("\\u%04x", code);
        pos += 3;
    }
    return out;
}

// The escaped flag reaches only the user's own nick and the friends with odd numbers; the others
// keep legacy bytes, and the place owners are UTF-8 in both variants. One document therefore mixes
// encodings, and a decoder cannot settle on one for the whole text.
std::string SceneAnswer(bool escaped) {
    // The times are cast to long long because %lld demands exactly that type, while std::int64_t
    // may be a plain long. The protection runs from 600 s before kNow to 85800 s after it, 86400 s
    // in all, so it is in force at the kNow that DecodeOwnScene passes.
    std::string text = StringPrintf(
        "{\"mc\":0,\"server_time\":%lld,\"daily_gift\":{\"gold\":0},\"user\":{\"uid\":\"U1\","
        "\"name\":\"%s\",\"gold\":123456,\"car_num\":6,\"exp\":9999,\"level\":30,"
        "\"last_login_time\":%lld,\"red_vip\":3,\"yellow_vip\":2,\"assets\":800000,"
        "\"park_status\":0},\"data\":{\"widget_used\":{\"props\":{\"protect\":{\"start_time\":%lld,"
        "\"end_time\":%lld}}},\"park\":{\"carport\":{",
        static_cast<long long>(kNow), Nick(0, escaped).c_str(), static_cast<long long>(kNow - 60),
        static_cast<long long>(kNow - 600), static_cast<long long>(kNow + 85800));
    // The car ids 10 to 13 must stay the keys of carTypes in DecodeOwnScene. Each place was taken
    // an hour earlier than the one before: place 0 at kNow, place 3 10800 s before it.
    for (int place = 0; place < 4; ++place) {
        text += StringPrintf(
            "%s\"%d\":{\"car_id\":\"%d\",\"park_time\":%lld,\"color\":%d,\"props\":[{\"item_no\":"
            "\"48\",\"start_time\":1,\"end_time\":2}],\"user_info\":{\"uid\":\"F%d\",\"name\":"
            "\"%s\"}}",
            place == 0 ? "" : ",", place, 10 + place, static_cast<long long>(kNow - 3600 * place),
            place + 1, place, StringPrintf("车主%d", place).c_str());  // owners in UTF-8
    }
    // The two braces close the carport and the park, which leaves the friends beside the park
    // inside the data object.
    text += "}},\"friend\":{";
    for (int i = 0; i < kFriends; ++i) {
        text += StringPrintf(
            "%s\"F%d\":{\"name\":\"%s\",\"gold\":%d,\"assets\":%d,\"exp\":%d,\"red_vip\":%d,"
            "\"park_status\":%d}",
            i == 0 ? "" : ",", 100000 + i, Nick(i, escaped && i % 2 == 1).c_str(), i * 37, i * 1013,
            i * 7, i % 3, i % 5 == 0 ? 1 : 0);
    }
    text +=
        "},\"package\":{\"props\":{\"props\":{\"24\":{\"num\":3},\"48\":{\"num\":2},\"50\":{"
        "\"num\":1}}}}}}";
    return text;
}

// Names of odd-numbered models are escaped and the rest are legacy bytes, as are all descriptions
// and messages. The default color 1 + i % 7 stays within the listed colors 1 to 7: model 80 gets
// 4.
std::string ConfigText() {
    std::string text = "{\"version\":\"1.1.57\",\"cars_config\":{";
    for (int i = 1; i <= kModels; ++i) {
        text += StringPrintf(
            "%s\"%d\":{\"name\":\"%s\",\"gold\":%d,\"type\":%d,\"revenue\":%d,\"color\":[1,2,3,4,5,"
            "6,7],\"dcolor\":%d,\"desc\":\"%s\"}",
            i == 1 ? "" : ",", i, Nick(i, i % 2 == 1).c_str(), i * 10000, 1 + i % 13, i * 6,
            1 + i % 7, WideToAnsi("这是一辆很好的车，速度很快，适合上下班").c_str());
    }
    text += "},\"app_msg_config\":{";
    for (int code = 1; code <= 200; ++code) {
        text += StringPrintf("%s\"%d\":\"%s%d\"", code == 1 ? "" : ",", code,
                             WideToAnsi("操作失败，请稍后再试").c_str(), code);
    }
    text += "}}";
    return text;
}

std::string Compress(const std::string& text) {
    // compressBound gives the largest size the compressed text can take, so the buffer is big
    // enough even for text that does not shrink.
    uLongf size = compressBound(static_cast<uLong>(text.size()));
    std::string out(size, '\0');
    // The size goes in as the room available and comes back as the bytes written, so the string
    // can be cut to length only after this call.
    compress2(reinterpret_cast<Bytef*>(out.data()), &size,
              reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()), 9);
    out.resize(size);
    return out;
}

// The baseline for the decoding cases. The reader is built once outside the timed loop, so its
// set-up does not count.
void BareParse(benchmark::State& state, const std::string& text) {
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    for (auto _ : state) {
        // A fresh value for each pass puts both building and freeing the tree into the measured
        // time.
        Json::Value root;
        // Without this the compiler could drop a parse whose result nobody reads.
        benchmark::DoNotOptimize(
            reader->parse(text.data(), text.data() + text.size(), &root, nullptr));
        benchmark::DoNotOptimize(root);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void DecodeOwnScene(benchmark::State& state, const std::string& text) {
    // The map holds pointers to this one model, shared by all four car ids, so it has to outlive
    // the loop that decodes with them.
    Car model;
    model.name = "奔驰";
    model.rate = 4;
    const CarTypeById carTypes = {{10, &model}, {11, &model}, {12, &model}, {13, &model}};
    for (auto _ : state) {
        AnswerEnvelope envelope;
        // SkipWithError does not leave the loop by itself, hence the break after it; nothing below
        // runs on an envelope that failed to parse.
        if (!ParseAnswer(text, envelope)) {
            state.SkipWithError("answer does not parse");
            break;
        }
        // The user is filled in two steps from the same tree: first the account's fields, then the
        // card counts. The targets are new in each pass, so no pass finds data or storage left by
        // the one before.
        Friend user;
        DecodeUser(envelope.root, user);
        DecodeCardCounts(envelope.root, user);
        Park scene;
        DecodeScene(envelope.root, true, carTypes, kNow, scene);
        FriendList friends;
        DecodeFriends(envelope.root, friends);
        benchmark::DoNotOptimize(friends.data());
        benchmark::DoNotOptimize(scene.places.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_SceneBareParse_Legacy(benchmark::State& state) {
    // Static, because the library may call a benchmark function several times while it settles the
    // number of iterations; the text is built on the first call only, before the timed loop.
    static const std::string text = SceneAnswer(false);
    BareParse(state, text);
}
void BM_SceneDecode_Legacy(benchmark::State& state) {
    static const std::string text = SceneAnswer(false);
    DecodeOwnScene(state, text);
}
void BM_SceneBareParse_Escaped(benchmark::State& state) {
    static const std::string text = SceneAnswer(true);
    BareParse(state, text);
}
void BM_SceneDecode_Escaped(benchmark::State& state) {
    static const std::string text = SceneAnswer(true);
    DecodeOwnScene(state, text);
}

void BM_ConfigBareParse(benchmark::State& state) {
    static const std::string text = ConfigText();
    BareParse(state, text);
}
void BM_ConfigDecode(benchmark::State& state) {
    // The same text as in BM_ConfigBareParse, so the bytes per second of the two cases compare
    // directly.
    static const std::string text = ConfigText();
    for (auto _ : state) {
        Json::Value root;
        if (!ParseLegacyJson(text, root)) {
            state.SkipWithError("configuration does not parse");
            break;
        }
        GameTables tables;
        DecodeGameTables(root, tables);
        benchmark::DoNotOptimize(tables.carTypeList.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
// The whole file as downloaded: inflation, then the same decoding.
void BM_ConfigInflateAndDecode(benchmark::State& state) {
    // Text building and compression happen once, outside the loop. This case reports time only, to
    // be set against BM_ConfigDecode: the difference is the price of inflation.
    static const std::string file = Compress(ConfigText());
    for (auto _ : state) {
        Json::Value root;
        if (!ParseGameConfig(file, root)) {
            state.SkipWithError("configuration does not inflate");
            break;
        }
        GameTables tables;
        DecodeGameTables(root, tables);
        benchmark::DoNotOptimize(tables.carTypeList.data());
    }
}

// Each bare parse is registered just before the decoding of the same text, so the two results
// stand next to each other in the output.
BENCHMARK(BM_SceneBareParse_Legacy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SceneDecode_Legacy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SceneBareParse_Escaped)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SceneDecode_Escaped)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConfigBareParse)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConfigDecode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConfigInflateAndDecode)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kelvarin

// The macro defines main, so it has to stand outside the namespaces.
BENCHMARK_MAIN();
