// The game configuration file: zlib inflation within the cap, then the two tables. The first
// byte chooses whether the rest is taken as the compressed file or as its inflated text, so
// that the JSON side is explored too.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "game/game_config.h"
#include "game/legacy_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    Json::Value root;
    bool parsed = false;
    if (data[0] & 1) {
        std::string json;
        if (kelvarin::InflateGameConfig(rest, json) &&
            json.size() > kelvarin::kGameConfigCapacity) {
            __builtin_trap();
        }
        parsed = kelvarin::ParseGameConfig(rest, root);
    } else {
        parsed = kelvarin::ParseLegacyJson(rest, root);
    }
    if (parsed) {
        kelvarin::GameTables tables;
        kelvarin::DecodeGameTables(root, tables);
        for (const auto& model : tables.carTypeList) {
            if (tables.carTypeById.count(model->carId) == 0) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
