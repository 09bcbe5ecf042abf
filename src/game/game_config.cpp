/*
 * Fetches the game's configuration and turns it into lookup tables. DownloadGameConfig gets the
 * zlib-compressed file and passes it to ParseGameConfig, which inflates it under a size cap and
 * parses the JSON. DecodeGameTables is a separate step that the caller runs on the parsed result.
 */
#include "game/game_config.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

#include "base/string_format.h"
#include "game/decoders.h"
#include "game/json_reading.h"
#include "game/legacy_json.h"
#include "transport/encoding.h"
#include "transport/http_request.h"
#include "transport/services.h"

namespace kelvarin {

namespace {

constexpr size_t kFirstInflateChunk = 64 * 1024;

// Owns a zlib stream, so that each way out of InflateGameConfig releases it, and only if
// inflateInit succeeded. Copying is barred because two copies would release the same state twice.
class Inflater {
public:
    Inflater() { ready_ = inflateInit(&stream_) == Z_OK; }
    ~Inflater() {
        if (ready_) {
            inflateEnd(&stream_);
        }
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    bool ready() const { return ready_; }
    z_stream& stream() { return stream_; }

private:
    // Zeroed because inflateInit reads the allocator fields; null ones select zlib's own
    // allocator.
    z_stream stream_{};
    bool ready_ = false;
};

bool IsContainer(const Json::Value& value) {
    return value.isObject() || value.isArray();
}

}  // namespace

// The fraction has eight decimals, so 0.5 gives "?0.50000000". A new one for each download keeps a
// cache that goes by the full path from answering with an old copy.
std::string GameConfigPath(double fraction) {
    return StringPrintf("%s?%.8f", kGameConfigPath, fraction);
}

bool InflateGameConfig(std::string_view compressed, std::string& json, size_t capacity) {
    // avail_in is an unsigned int, so a longer input would be cut short by the cast below.
    if (compressed.empty() || compressed.size() > UINT_MAX) {
        return false;
    }
    Inflater inflater;
    if (!inflater.ready()) {
        return false;
    }
    z_stream& stream = inflater.stream();
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = static_cast<uInt>(compressed.size());

    // The output grows with the text, but never past one byte more than the cap: that byte
    // is enough to tell a file that is too big from one that fits exactly.
    const size_t limit = capacity + 1;
    std::string out;
    size_t written = 0;
    for (;;) {
        // Grows only when the buffer is full. With a capacity of 100000 the sizes are 65536 and
        // then 100001; if that fills up too and the stream has not ended, the text is too big.
        if (written == out.size()) {
            if (out.size() >= limit) {
                return false;
            }
            out.resize(std::min(limit, std::max(kFirstInflateChunk, out.size() * 2)));
        }
        // Set again in each round, because resize may have moved the buffer.
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + written);
        stream.avail_out = static_cast<uInt>(out.size() - written);
        const int result = inflate(&stream, Z_NO_FLUSH);
        written = out.size() - stream.avail_out;
        if (result == Z_STREAM_END) {
            break;
        }
        if (result == Z_BUF_ERROR && stream.avail_out > 0) {
            return false;  // the input ended before the stream did
        }
        // Z_BUF_ERROR with no output space left only asks for more room, so the loop goes on and
        // enlarges the buffer.
        if (result != Z_OK && result != Z_BUF_ERROR) {
            return false;
        }
    }
    // Catches a stream that ended exactly on the extra byte, where the loop stops before its own
    // limit test.
    if (written > capacity) {
        return false;
    }
    out.resize(written);
    json = std::move(out);
    return true;
}

bool ParseGameConfig(std::string_view compressed, Json::Value& root) {
    std::string json;
    return InflateGameConfig(compressed, json) && ParseLegacyJson(json, root);
}

bool DownloadGameConfig(const PlatformSession& session, Json::Value& root) {
    HttpRequest request(session.cookies());
    request.SetServer(session.services().staticHost);
    if (!request.Get(GameConfigPath(RandomFraction()), "", true)) {
        return false;
    }
    // Passed on whole, not cut at the first zero byte like the text answers, since compressed data
    // may contain zeros.
    return ParseGameConfig(request.bodyView(), root);
}

void DecodeGameTables(const Json::Value& config, GameTables& tables) {
    // carTypeById holds plain pointers to cars that carTypeList owns, so the two are rebuilt
    // together. Pointers to models taken before this call are invalid after it.
    tables.carTypeList.clear();
    tables.carTypeById.clear();
    tables.messageByCode.clear();
    std::string scratch;

    const Json::Value& models = Member(config, "cars_config");
    if (IsContainer(models)) {
        tables.carTypeList.reserve(models.size());
        for (auto it = models.begin(), end = models.end(); it != end; ++it) {
            auto model = std::make_unique<Car>(DecodeCarType(MemberName(it, scratch), *it));
            // The pointer is taken before the move and stays valid, as moving the unique_ptr does
            // not move the Car. If two names read as the same number, the map keeps the later
            // model and the list keeps both.
            tables.carTypeById[model->carId] = model.get();
            tables.carTypeList.push_back(std::move(model));
        }
    }

    const Json::Value& messages = Member(config, "app_msg_config");
    if (IsContainer(messages)) {
        for (auto it = messages.begin(), end = messages.end(); it != end; ++it) {
            tables.messageByCode[DecimalTextToInt(MemberName(it, scratch))] = ReadText(*it);
        }
    }
}

}  // namespace kelvarin
