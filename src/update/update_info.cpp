#include "update/update_info.h"

#include <json/json.h>

#include <cmath>
#include <limits>
#include <memory>
#include <mutex>

#include "base/unicode.h"
#include "transport/codepage.h"
#include "update/legacy_json.h"

namespace kelvarin {

namespace {

std::int32_t ClampToInt32(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    constexpr double kMin = std::numeric_limits<std::int32_t>::min();
    constexpr double kMax = std::numeric_limits<std::int32_t>::max();
    if (value <= kMin) {
        return std::numeric_limits<std::int32_t>::min();
    }
    if (value >= kMax) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(std::trunc(value));
}

// Numbers are taken as they are, reals truncated toward zero and booleans as 1 and 0; a
// number written as a string counts as 0. Values beyond 32 bits are held at the nearest
// bound rather than wrapped, so a huge version still reads as newer.
std::int32_t ReadInteger(const Json::Value& value) {
    switch (value.type()) {
        case Json::intValue: {
            const Json::Int64 number = value.asInt64();
            if (number < std::numeric_limits<std::int32_t>::min()) {
                return std::numeric_limits<std::int32_t>::min();
            }
            if (number > std::numeric_limits<std::int32_t>::max()) {
                return std::numeric_limits<std::int32_t>::max();
            }
            return static_cast<std::int32_t>(number);
        }
        case Json::uintValue: {
            const Json::UInt64 number = value.asUInt64();
            if (number > static_cast<Json::UInt64>(std::numeric_limits<std::int32_t>::max())) {
                return std::numeric_limits<std::int32_t>::max();
            }
            return static_cast<std::int32_t>(number);
        }
        case Json::realValue:
            return ClampToInt32(value.asDouble());
        case Json::booleanValue:
            return value.asBool() ? 1 : 0;
        default:
            return 0;
    }
}

// Truth as the document's writers expect it: any non-zero number, any non-empty string
// (so "0" is true), any non-empty array or object.
bool ReadTruth(const Json::Value& value) {
    switch (value.type()) {
        case Json::booleanValue:
            return value.asBool();
        case Json::intValue:
            return value.asInt64() != 0;
        case Json::uintValue:
            return value.asUInt64() != 0;
        case Json::realValue:
            return value.asDouble() != 0.0 && !std::isnan(value.asDouble());
        case Json::stringValue: {
            const char* begin = nullptr;
            const char* end = nullptr;
            return value.getString(&begin, &end) && begin != end;
        }
        case Json::arrayValue:
        case Json::objectValue:
            return !value.empty();
        default:
            return false;
    }
}

std::string ReadText(const Json::Value& value) {
    if (!value.isString()) {
        return {};
    }
    return AnsiToWide(value.asString());
}

std::mutex& InfoMutex() {
    static std::mutex mutex;
    return mutex;
}

UpdateInfo& InfoRecord() {
    static UpdateInfo info;
    return info;
}

}  // namespace

UpdateInfo ReadVersionDocument(std::string_view legacyText) {
    const std::string json = UnicodeEscapesToLegacy(legacyText);
    Json::Value root;
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    bool parsed = false;
    try {
        parsed = reader->parse(json.data(), json.data() + json.size(), &root, &errors);
    } catch (const Json::Exception&) {
        // The reader throws instead of failing on some inputs (nesting beyond its limit).
        parsed = false;
    }
    if (!parsed || !root.isObject()) {
        root = Json::Value(Json::objectValue);
    }

    const Json::Value& document = root;  // const: reading an absent key adds nothing
    UpdateInfo info;
    info.version = ReadInteger(document["version"]);
    info.update_size = ReadInteger(document["update_size"]);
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
    return IsValidUtf8(address) ? Utf8Length(address) > 1 : address.size() > 1;
}

}  // namespace kelvarin
