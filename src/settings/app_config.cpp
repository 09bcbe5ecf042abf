/*
 * Reads and writes the application's options file, which also carries a list of playing accounts
 * that AppConfig has no field for. SaveAppConfig and UpdateAppConfigFile both read the file, alter
 * the object and write it back under one mutex. The first builds the options anew and carries the
 * list over; the second starts from the stored object and lets a callback alter it.
 */
#include "settings/app_config.h"

#include <json/value.h>

#include <mutex>
#include <optional>

#include "settings/account_list.h"
#include "settings/json_fields.h"
#include "settings/json_file.h"

namespace kelvarin {

namespace {

// The file is read, changed and written again by the options' saves and by the record of the
// accounts playing; one lock keeps a save from writing back a list another change has just
// replaced.
std::mutex& AppConfigFileMutex() {
    // C++ builds a local static once, on the first call, even when two threads arrive together.
    static std::mutex mutex;
    return mutex;
}

}  // namespace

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
    // An object without this key gives false, although a fresh AppConfig has true.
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

Json::Value AppConfigToJson(const AppConfig& config) {
    Json::Value json(Json::objectValue);
    json["autoUpdate"] = config.autoUpdate;
    json["playSound"] = config.playSound;
    json["autoExit"] = config.autoExit;
    json["autoShutdown"] = config.autoShutdown;
    json["minToTray"] = config.minToTray;
    json["defaultUin"] = config.defaultUin;
    json["soundPath"] = config.soundPath;
    // Since json starts empty, going back to default notices also drops a "notices" member the
    // file had.
    if (config.notices != notify::NoticeSettings{}) {
        json["notices"] = notify::NoticeSettingsToJson(config.notices);
    }
    return json;
}

bool SaveAppConfig(const std::filesystem::path& folder, const AppConfig& config) {
    if (folder.empty()) {
        return false;
    }
    Json::Value json = AppConfigToJson(config);
    std::lock_guard<std::mutex> lock(AppConfigFileMutex());
    // Read after taking the lock: a copy read earlier could lack an account recorded in the
    // meantime.
    const std::optional<Json::Value> stored = ReadJsonFile(AppConfigFile(folder));
    if (stored && stored->isObject()) {
        KeepPlayingAccounts(*stored, json);
    }
    return WriteJsonFile(AppConfigFile(folder), json);
}

bool UpdateAppConfigFile(const std::filesystem::path& folder,
                         const std::function<bool(Json::Value& root)>& change) {
    if (folder.empty()) {
        return false;
    }
    std::lock_guard<std::mutex> lock(AppConfigFileMutex());
    std::optional<Json::Value> root = ReadJsonFile(AppConfigFile(folder));
    if (!root || !root->isObject()) {
        // Unusable text reads as the defaults everywhere in the program; those are what
        // stays beside the change.
        root = AppConfigToJson(AppConfig{});
    }
    // Runs with the mutex held, and std::mutex is not recursive, so the callback must not call
    // SaveAppConfig or UpdateAppConfigFile. False counts as success without a write, so defaults
    // filled in above do not reach the disk.
    if (!change(*root)) {
        return true;
    }
    return WriteJsonFile(AppConfigFile(folder), *root);
}

}  // namespace kelvarin
