#include "settings/app_config.h"

#include <json/value.h>

#include "settings/json_fields.h"
#include "settings/json_file.h"

namespace kelvarin {

std::filesystem::path AppConfigFile(const std::filesystem::path& folder) {
    return folder / "appconfig.dat";
}

bool LoadAppConfig(const std::filesystem::path& folder, AppConfig& config) {
    if (folder.empty()) {
        return false;
    }
    const std::optional<Json::Value> root = ReadJsonFile(AppConfigFile(folder));
    if (!root || !root->isObject()) {
        return false;
    }
    const Json::Value& json = *root;
    config.autoUpdate = JsonToBool(json["autoUpdate"]);
    config.playSound = JsonToBool(json["playSound"]);
    config.autoExit = JsonToBool(json["autoExit"]);
    config.autoShutdown = JsonToBool(json["autoShutdown"]);
    config.minToTray = JsonToBool(json["minToTray"]);
    config.defaultUin = JsonToUInt(json["defaultUin"]);
    config.soundPath = JsonToText(json["soundPath"]);
    config.notices = notify::NoticeSettingsFromJson(json["notices"]);
    return true;
}

bool SaveAppConfig(const std::filesystem::path& folder, const AppConfig& config) {
    if (folder.empty()) {
        return false;
    }
    Json::Value json(Json::objectValue);
    json["autoUpdate"] = config.autoUpdate;
    json["playSound"] = config.playSound;
    json["autoExit"] = config.autoExit;
    json["autoShutdown"] = config.autoShutdown;
    json["minToTray"] = config.minToTray;
    json["defaultUin"] = config.defaultUin;
    json["soundPath"] = config.soundPath;
    if (config.notices != notify::NoticeSettings{}) {
        json["notices"] = notify::NoticeSettingsToJson(config.notices);
    }
    return WriteJsonFile(AppConfigFile(folder), json);
}

}  // namespace kelvarin
