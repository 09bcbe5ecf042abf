#pragma once

#include <json/value.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "notify/notice_settings.h"

namespace kelvarin {

// The application's own options, kept in "appconfig.dat" in the settings folder. Each field
// is stored under the key of its own name.
struct AppConfig {
    bool autoUpdate = true;
    bool playSound = true;         // play a sound when a captcha must be answered during play
    bool autoExit = true;          // leave the program a minute after an unanswered captcha
    bool autoShutdown = false;     // power off three minutes after an unanswered captcha
    bool minToTray = true;         // the close button minimises to the tray
    std::uint32_t defaultUin = 0;  // account preselected in the login dialog
    std::string soundPath = "dingdong.wav";
    // Who hears when a person is needed, kept under "notices" only when any is set, so that
    // the file of a program that sends none stays as it always was.
    notify::NoticeSettings notices;

    bool operator==(const AppConfig&) const = default;
};

std::filesystem::path AppConfigFile(const std::filesystem::path& folder);

// Replaces every field with the file's values; true when the file was read and applied.
// A missing, empty or unparsable file leaves `config` untouched.
bool LoadAppConfig(const std::filesystem::path& folder, AppConfig& config);

// True when the file was written; on failure the old file is kept. The list of accounts
// playing that the file holds (account_list.h) is kept as it is.
bool SaveAppConfig(const std::filesystem::path& folder, const AppConfig& config);

// The JSON object SaveAppConfig stores for `config`, without the list of accounts playing.
Json::Value AppConfigToJson(const AppConfig& config);

// Changes members of the file that AppConfig does not hold, leaving every other member as the
// file has it. `change` gets the file's object, or the defaults' object when the file is
// missing or unusable, and returns whether it changed anything; only then is the file
// written. Changes and saves made by this process never overlap, so none is lost. True when
// the file holds the change.
bool UpdateAppConfigFile(const std::filesystem::path& folder,
                         const std::function<bool(Json::Value& root)>& change);

}  // namespace kelvarin
