#pragma once

#include <cstdint>
#include <filesystem>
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

// True when the file was written; on failure the old file is kept.
bool SaveAppConfig(const std::filesystem::path& folder, const AppConfig& config);

}  // namespace kelvarin
