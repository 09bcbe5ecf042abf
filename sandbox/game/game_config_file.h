#pragma once

#include <json/value.h>

#include <string>

namespace kelvarin::sandbox {

// The path of the game's configuration file on the static-content host.
constexpr const char* kGameConfigPath = "/app347/game_configs.1.1.57.bin";

// The configuration document: the car models ("cars_config"), the answer codes' messages
// ("app_msg_config") and the card names ("props_config"). Texts are UTF-8.
Json::Value GameConfigDocument();

// The file as the static host serves it: the document as JSON with every non-ASCII text
// \u-escaped, compressed as one zlib stream.
std::string GameConfigFile();

}  // namespace kelvarin::sandbox
