/*
 * Turns one account's options into a JSON object and back, and loads them from the account's file.
 * Loading goes from settings.uin to a path, from there to a parsed object, and then field by field
 * into the caller's struct; writing the object to disk is left to the caller. The hash alone
 * changes form on the way: it is protected when stored and unprotected when applied. Both
 * directions must spell a key alike, since a key that is not found raises no error.
 */
#include "settings/account_settings.h"

#include <optional>

#include "base/string_format.h"
#include "settings/json_fields.h"
#include "settings/json_file.h"
#include "settings/protected_hash.h"

namespace kelvarin {

void ResetAccount(AccountSettings& settings) {
    // Assigning a fresh struct takes each default from the declaration, so a field added there
    // later is reset without a change here.
    settings = AccountSettings{};
}

std::filesystem::path AccountFile(const std::filesystem::path& folder, std::uint32_t uin) {
    // For uin 10001 this gives "10001.dat" inside the folder, with no leading zeros.
    return folder / StringPrintf("%u.%s", uin, "dat");
}

Json::Value AccountToJson(const AccountSettings& settings) {
    Json::Value json(Json::objectValue);
    // Not read back by ApplyAccountJson, so a file copied to another number's name loads as that
    // other account.
    json["uin"] = settings.uin;
    json["nick"] = settings.nick;
    // When protection gives no value, an empty string is stored; the plain hash never takes its
    // place.
    json["hashs"] = ProtectHash(settings.hashs).value_or(std::string());
    json["saveHash"] = settings.saveHash;
    json["loginTrellvox"] = settings.loginTrellvox;
    json["loginFighting"] = settings.loginFighting;
    json["autoParking"] = settings.autoParking;
    json["autoConfis"] = settings.autoConfis;
    json["autoReport"] = settings.autoReport;
    json["useDoubleCard"] = settings.useDoubleCard;
    json["useDeconfisCard"] = settings.useDeconfisCard;
    json["useTryCarCard"] = settings.useTryCarCard;
    json["useDoubleCardLimit"] = settings.useDoubleCardLimit;
    json["autoParkingEarn"] = settings.autoParkingEarn;
    json["autoParkingTime"] = settings.autoParkingTime;
    json["autoConfisEarn"] = settings.autoConfisEarn;
    json["autoConfisTime"] = settings.autoConfisTime;
    json["autoReportEarn"] = settings.autoReportEarn;
    json["autoReportTime"] = settings.autoReportTime;
    json["parkingListWhite"] = settings.parkingListWhite;
    json["parkingList"] = settings.parkingList;
    json["confisListWhite"] = settings.confisListWhite;
    json["confisList"] = settings.confisList;
    json["confisHalf"] = settings.confisHalf;
    json["confisMessage"] = settings.confisMessage;
    json["reportListWhite"] = settings.reportListWhite;
    json["reportList"] = settings.reportList;
    json["reportListIgnore"] = settings.reportListIgnore;
    json["allowFreeGarage"] = settings.allowFreeGarage;
    json["justFreeGarage"] = settings.justFreeGarage;
    json["redSlotFirst"] = settings.redSlotFirst;
    return json;
}

void ApplyAccountJson(const Json::Value& json, AccountSettings& settings) {
    // The const operator[] gives a null value for a missing key and adds nothing to the object. It
    // needs an object or null to work on, which LoadAccount checks before calling.
    settings.nick = JsonToText(json["nick"]);
    settings.hashs = UnprotectHash(JsonToText(json["hashs"]));
    settings.saveHash = JsonToBool(json["saveHash"]);
    settings.loginTrellvox = JsonToBool(json["loginTrellvox"]);
    settings.loginFighting = JsonToBool(json["loginFighting"]);
    settings.autoParking = JsonToBool(json["autoParking"]);
    settings.autoConfis = JsonToBool(json["autoConfis"]);
    settings.autoReport = JsonToBool(json["autoReport"]);
    settings.useDoubleCard = JsonToBool(json["useDoubleCard"]);
    settings.useDeconfisCard = JsonToBool(json["useDeconfisCard"]);
    settings.useTryCarCard = JsonToBool(json["useTryCarCard"]);
    settings.autoParkingEarn = JsonToInt(json["autoParkingEarn"]);
    // A file without this key gives 0 here, not the 720 a fresh struct starts with.
    settings.autoParkingTime = JsonToInt(json["autoParkingTime"]);
    settings.autoConfisEarn = JsonToInt(json["autoConfisEarn"]);
    settings.autoConfisTime = JsonToInt(json["autoConfisTime"]);
    settings.autoReportEarn = JsonToInt(json["autoReportEarn"]);
    settings.autoReportTime = JsonToInt(json["autoReportTime"]);
    settings.parkingListWhite = JsonToBool(json["parkingListWhite"]);
    settings.parkingList = JsonToText(json["parkingList"]);
    settings.confisListWhite = JsonToBool(json["confisListWhite"]);
    settings.confisList = JsonToText(json["confisList"]);
    settings.confisHalf = JsonToBool(json["confisHalf"]);
    settings.confisMessage = JsonToText(json["confisMessage"]);
    settings.reportListWhite = JsonToBool(json["reportListWhite"]);
    settings.reportList = JsonToText(json["reportList"]);
    settings.reportListIgnore = JsonToText(json["reportListIgnore"]);

    // Options added after the first release: files from before keep the defaults.
    if (const Json::Value& member = json["useDoubleCardLimit"]; JsonIsGiven(member)) {
        // Without the key, a fresh struct stays at 20, where converting the null member would have
        // made it 0. What is kept is the value the struct held before the call, so it is the
        // default only in a fresh or reset struct.
        settings.useDoubleCardLimit = JsonToInt(member);
    }
    if (const Json::Value& member = json["allowFreeGarage"]; JsonIsGiven(member)) {
        settings.allowFreeGarage = JsonToBool(member);
    }
    if (const Json::Value& member = json["justFreeGarage"]; JsonIsGiven(member)) {
        settings.justFreeGarage = JsonToBool(member);
    }
    if (const Json::Value& member = json["redSlotFirst"]; JsonIsGiven(member)) {
        settings.redSlotFirst = JsonToBool(member);
    }
}

bool LoadAccount(AccountSettings& settings, const std::filesystem::path& folder) {
    // Without this check an empty folder would give a bare file name, looked up in the working
    // directory.
    if (folder.empty()) {
        return false;
    }
    const std::optional<Json::Value> root = ReadJsonFile(AccountFile(folder, settings.uin));
    // Valid JSON that is not an object, such as an array, is refused too. Both tests come before
    // the first assignment, so a failed load changes no field.
    if (!root || !root->isObject()) {
        return false;
    }
    ApplyAccountJson(*root, settings);
    return true;
}

}  // namespace kelvarin
