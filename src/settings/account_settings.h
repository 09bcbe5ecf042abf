#pragma once

#include <json/value.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace kelvarin {

// The options of one QQ account, kept in "<uin>.dat" in the settings folder. Every field but
// startNow is stored under the key of its own name. Friend lists are uids separated by
// commas.
struct AccountSettings {
    std::uint32_t uin = 0;  // the account number; also names the file
    std::string nick;
    std::string hashs;  // remembered password hash; protected in the file, never logged
    bool saveHash = true;
    bool loginTrellvox = true;
    bool loginFighting = false;
    bool startNow = true;  // chosen in the login dialog for this run; never stored
    bool autoParking = true;
    bool autoConfis = false;
    bool autoReport = false;
    bool useDoubleCard = true;
    bool useDeconfisCard = true;
    bool useTryCarCard = true;
    std::int32_t useDoubleCardLimit = 20;  // gold per minute that earns a car the double card
    std::int32_t autoParkingEarn = 0;
    std::int32_t autoParkingTime = 720;  // minutes
    std::int32_t autoConfisEarn = 0;
    std::int32_t autoConfisTime = 720;
    std::int32_t autoReportEarn = 0;  // 0: no limit
    std::int32_t autoReportTime = 720;
    bool parkingListWhite = false;  // parkingList names the only friends allowed
    std::string parkingList;
    bool confisListWhite = false;
    std::string confisList;
    bool confisHalf = true;
    std::string confisMessage;
    bool reportListWhite = false;
    std::string reportList;
    std::string reportListIgnore;  // starts with a comma, no comma at the end
    bool allowFreeGarage = false;
    bool justFreeGarage = false;
    bool redSlotFirst = false;

    bool operator==(const AccountSettings&) const = default;
};

// Every field back to its default: uin 0, startNow true.
void ResetAccount(AccountSettings& settings);

std::filesystem::path AccountFile(const std::filesystem::path& folder, std::uint32_t uin);

// The JSON object stored for `settings`, with the hash in protected form (empty when no key
// can be had: the user then types the password again).
Json::Value AccountToJson(const AccountSettings& settings);

// Applies a stored object. Every key is applied whether present or not (missing reads as
// false, 0 or empty), except useDoubleCardLimit, allowFreeGarage, justFreeGarage and
// redSlotFirst, which older files lack and which keep their value unless given. uin (chosen
// by the file name) and startNow are left alone.
void ApplyAccountJson(const Json::Value& json, AccountSettings& settings);

// Loads the file of `settings.uin`; true when it was read and applied. A missing, empty or
// unparsable file leaves `settings` untouched.
bool LoadAccount(AccountSettings& settings, const std::filesystem::path& folder);

}  // namespace kelvarin
