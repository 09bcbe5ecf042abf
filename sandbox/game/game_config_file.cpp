/*
 * Builds the game's configuration as a JSON document and packs it into a zlib stream.
 * GameConfigDocument gathers the car catalogue, the message table and the card names;
 * GameConfigFile writes that document out and compresses it.
 */
#include "game/game_config_file.h"

#include <zlib.h>

#include <stdexcept>

#include "game/car_catalog.h"
#include "game/game_json.h"
#include "game/game_messages.h"

namespace kelvarin::sandbox {

Json::Value GameConfigDocument() {
    Json::Value root(Json::objectValue);
    root["version"] = "1.1.57";
    Json::Value& cars = root["cars_config"];
    cars = Json::Value(Json::objectValue);
    for (const CarModel& model : CarCatalog()) {
        Json::Value entry(Json::objectValue);
        entry["name"] = model.name;
        entry["gold"] = model.price;
        entry["type"] = model.type;
        entry["revenue"] = model.revenue;
        entry["dcolor"] = model.defaultColor;
        Json::Value& colors = entry["color"];
        // Set to an array up front, so a model without colours is written as [] and not null.
        colors = Json::Value(Json::arrayValue);
        for (int color : model.colors) {
            colors.append(color);
        }
        cars[std::to_string(model.id)] = std::move(entry);
    }
    Json::Value& messages = root["app_msg_config"];
    messages = Json::Value(Json::objectValue);
    for (const auto& [code, text] : GameMessages()) {
        messages[std::to_string(code)] = text;
    }
    Json::Value& props = root["props_config"];
    // Indexing a missing member creates it, and the second index turns it into an object.
    props["24"]["name"] = "双倍卡";
    props["48"]["name"] = "免贴卡";
    props["50"]["name"] = "试驾卡";
    return root;
}

std::string GameConfigFile() {
    const std::string json = WriteGameJson(
        GameConfigDocument(), [](const std::vector<std::string>&) { return TextForm::Escaped; });
    // The worst-case size, so compress2 cannot run out of room. The call then overwrites size with
    // the length really used, and the string is cut to it.
    uLongf size = compressBound(static_cast<uLong>(json.size()));
    std::string packed(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
                  reinterpret_cast<const Bytef*>(json.data()), static_cast<uLong>(json.size()),
                  Z_BEST_COMPRESSION) != Z_OK) {
        throw std::runtime_error("cannot compress the game configuration");
    }
    packed.resize(size);
    return packed;
}

}  // namespace kelvarin::sandbox
