#pragma once

#include <json/value.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "game/records.h"
#include "transport/platform_session.h"

namespace kelvarin {

// The game's static configuration: one zlib-compressed JSON file on the static host.
constexpr const char* kGameConfigPath = "/app347/game_configs.1.1.57.bin";
// Largest inflated size accepted; a bigger file is refused rather than cut.
constexpr size_t kGameConfigCapacity = 1048576;

// The path with its cache-busting query ("...bin?0.53417763").
std::string GameConfigPath(double fraction);

// Inflates one zlib stream. False when the stream is broken or incomplete, or when it would
// inflate to more than capacity bytes (memory use stays within capacity).
bool InflateGameConfig(std::string_view compressed, std::string& json,
                       size_t capacity = kGameConfigCapacity);

// Inflates and parses a downloaded configuration file.
bool ParseGameConfig(std::string_view compressed, Json::Value& root);

// Downloads, inflates and parses the configuration file from the session's static host, with
// the session's cookies. False on a transport failure, a stream that does not inflate completely
// within the cap, or text that is not JSON.
bool DownloadGameConfig(const PlatformSession& session, Json::Value& root);

// The two tables the program takes from the configuration.
struct GameTables {
    CarList carTypeList;          // "cars_config", in member order
    CarTypeById carTypeById;      // the same models by number (a later duplicate wins)
    MessageByCode messageByCode;  // "app_msg_config"
};

// Replaces the tables with those of a parsed configuration; a member that is missing or of
// another kind leaves its table empty.
void DecodeGameTables(const Json::Value& config, GameTables& tables);

}  // namespace kelvarin
