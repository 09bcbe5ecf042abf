/*
 * Reads the version document into an UpdateInfo and keeps the process-wide copy of it. Reading
 * touches no shared state; only the getter and setter do, each under one mutex and with whole
 * records, so a reader never sees half of an update.
 */
#include "update/update_info.h"

#include <json/json.h>

#include <memory>
#include <mutex>

#include "base/unicode.h"
#include "game/json_reading.h"
#include "game/legacy_json.h"

namespace kelvarin {

namespace {

std::mutex& InfoMutex() {
    static std::mutex mutex;
    return mutex;
}

// Use it only while holding InfoMutex. As a local static it is built on first use, whatever the
// order in which other globals start.
UpdateInfo& InfoRecord() {
    static UpdateInfo info;
    return info;
}

}  // namespace

UpdateInfo ReadVersionDocument(std::string_view legacyText) {
    // The version document follows the game's conventions: legacy bytes with \u escapes.
    Json::Value root;
    if (!ParseLegacyJson(legacyText, root) || !root.isObject()) {
        // A failed parse may leave anything in root, and looking up a key in an array or number is
        // an error in JsonCpp; an empty object makes every key absent.
        root = Json::Value(Json::objectValue);
    }

    const Json::Value& document = root;  // const: reading an absent key adds nothing
    UpdateInfo info;
    info.version = ReadInt(document["version"]);
    info.version_name = ReadText(document["version_name"]);
    info.update_size = ReadInt(document["update_size"]);
    info.force_update = ReadTruth(document["force_update"]);
    info.delete_old = ReadTruth(document["delete_old"]);
    info.alert_url = ReadText(document["alert_url"]);
    info.update_url = ReadText(document["update_url"]);
    info.open_url = ReadText(document["open_url"]);
    info.exit_url = ReadText(document["exit_url"]);
    info.login_url = ReadText(document["login_url"]);
    info.default_confis_msg = ReadText(document["default_confis_msg"]);
    return info;
}

UpdateInfo CurrentUpdateInfo() {
    const std::lock_guard lock(InfoMutex());
    return InfoRecord();
}

void SetCurrentUpdateInfo(const UpdateInfo& info) {
    const std::lock_guard lock(InfoMutex());
    InfoRecord() = info;
}

bool ShouldOpenAddress(const std::string& address) {
    // Counts characters where it can: one Chinese character is three bytes in UTF-8 but still too
    // short to open. Other text is measured in bytes.
    return IsValidUtf8(address) ? Utf8Length(address) > 1 : address.size() > 1;
}

}  // namespace kelvarin
