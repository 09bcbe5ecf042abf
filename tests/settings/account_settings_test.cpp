/*
 * Pins down how AccountSettings travels to an account's .dat file and back: the exact bytes of a
 * default file, the round trip of each field, and what loading makes of missing, null or wrongly
 * typed values. Most tests save or write a file, set uin on a fresh record to choose that file,
 * load, and compare whole records. RichAccount and InvertedAccount supply values far from the
 * defaults, so a field that was skipped cannot pass by luck. A file that cannot be used must leave
 * the caller's record exactly as it was.
 */
#include "settings/account_settings.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "settings/account_record.h"
#include "settings/json_file.h"
#include "temp_home.h"

namespace kelvarin {
namespace {

using AccountSettingsTest = testing_support::TempHome;

// Accepts a bare value such as 42 or null as well as an object, which the loading cases rely on.
// Text that does not parse marks the test as failed but still returns, so the caller goes on with
// whatever value was left.
Json::Value ParseJson(const std::string& text) {
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << text;
    return value;
}

// Every stored bool true, every number non-zero, every text non-empty: a key that is not
// read shows up as false, 0 or empty.
AccountSettings RichAccount() {
    AccountSettings a;
    // The largest 32-bit unsigned number, which a detour through a signed int would spoil.
    a.uin = 4294967295u;
    // Holds the characters JSON must escape (quote, backslash, tab), a slash, and an emoji that
    // takes two UTF-16 units.
    a.nick = "小明 \"Q\"\\/\t\xF0\x9F\x9A\x97";
    a.hashs = "0123456789ABCDEF0123456789ABCDEF";
    a.saveHash = a.loginTrellvox = a.loginFighting = true;
    a.autoParking = a.autoConfis = a.autoReport = true;
    a.useDoubleCard = a.useDeconfisCard = a.useTryCarCard = true;
    a.useDoubleCardLimit = 35;
    a.autoParkingEarn = 1;
    a.autoParkingTime = 2;
    a.autoConfisEarn = 3;
    a.autoConfisTime = 4;
    a.autoReportEarn = 5;
    // The largest int; one more is out of range and loads as 0, as a case in LoadingRules shows.
    a.autoReportTime = 2147483647;
    a.parkingListWhite = a.confisListWhite = a.reportListWhite = true;
    a.parkingList = "1001,1002,";
    a.confisList = "2001,";
    a.confisHalf = true;
    a.confisMessage = "别停这里\n谢谢";
    a.reportList = "3001,";
    a.reportListIgnore = ",4001,4002";
    a.allowFreeGarage = a.justFreeGarage = a.redSlotFirst = true;
    return a;
}

// The opposite of every default.
AccountSettings InvertedAccount() {
    AccountSettings a;
    a.uin = 1;
    a.nick = "n";
    a.saveHash = a.loginTrellvox = false;
    a.loginFighting = true;
    a.autoParking = false;
    a.autoConfis = a.autoReport = true;
    a.useDoubleCard = a.useDeconfisCard = a.useTryCarCard = false;
    a.useDoubleCardLimit = -20;
    a.autoParkingEarn = -1;
    a.autoParkingTime = -720;
    // The smallest int, written as a subtraction because 2147483648 does not fit an int and its
    // negation would have a wider type.
    a.autoConfisEarn = -2147483647 - 1;
    a.autoConfisTime = 0;
    a.autoReportEarn = -5;
    a.autoReportTime = 0;
    a.parkingListWhite = a.confisListWhite = a.reportListWhite = true;
    a.confisHalf = false;
    a.allowFreeGarage = a.justFreeGarage = a.redSlotFirst = true;
    return a;
}

// Saves through an AccountRecord and loads into a fresh record. Failures are reported without
// stopping, so the caller still gets a record to compare.
AccountSettings SaveAndLoad(const AccountSettings& saved, const std::filesystem::path& folder) {
    AccountRecord record(saved);
    EXPECT_TRUE(SaveAccount(record, folder));
    AccountSettings loaded;
    loaded.uin = saved.uin;
    // startNow is not in the file, so it is carried over by hand; otherwise a saved false would
    // make the comparison fail.
    loaded.startNow = saved.startNow;
    EXPECT_TRUE(LoadAccount(loaded, folder));
    return loaded;
}

TEST_F(AccountSettingsTest, ResetRestoresEveryDefault) {
    AccountSettings a = InvertedAccount();
    // InvertedAccount leaves startNow at its default of true, so it is turned here to give the
    // reset something to restore.
    a.startNow = false;
    ResetAccount(a);
    EXPECT_EQ(a, AccountSettings{});
    EXPECT_TRUE(a.startNow);
}

TEST_F(AccountSettingsTest, DefaultFileHoldsEveryKeyInByteOrder) {
    // A fresh record has uin 0, which is why the file turns up as 0.dat.
    AccountRecord record;
    ASSERT_TRUE(SaveAccount(record, folder_));
    const std::string expected =
        "{\"allowFreeGarage\":false,\"autoConfis\":false,\"autoConfisEarn\":0,"
        "\"autoConfisTime\":720,\"autoParking\":true,\"autoParkingEarn\":0,"
        "\"autoParkingTime\":720,\"autoReport\":false,\"autoReportEarn\":0,"
        "\"autoReportTime\":720,\"confisHalf\":true,\"confisList\":\"\","
        "\"confisListWhite\":false,\"confisMessage\":\"\",\"hashs\":\"\","
        "\"justFreeGarage\":false,\"loginFighting\":false,\"loginTrellvox\":true,\"nick\":\"\","
        "\"parkingList\":\"\",\"parkingListWhite\":false,\"redSlotFirst\":false,"
        "\"reportList\":\"\",\"reportListIgnore\":\"\",\"reportListWhite\":false,"
        "\"saveHash\":true,\"uin\":0,\"useDeconfisCard\":true,\"useDoubleCard\":true,"
        "\"useDoubleCardLimit\":20,\"useTryCarCard\":true}\n";
    // Compares the encoded bytes, so a new key, a changed default, another key order or a missing
    // final newline fails here. startNow is left out of the text on purpose, as it is not stored.
    EXPECT_EQ(ReadBytes(folder_ / "0.dat"), EncodeSettingsText(expected));
}

TEST_F(AccountSettingsTest, EveryFieldSurvivesSaveAndLoad) {
    // The three records have uin 0, 4294967295 and 1, so each round writes a file of its own and
    // cannot read the one before.
    for (const AccountSettings& saved : {AccountSettings{}, RichAccount(), InvertedAccount()}) {
        SCOPED_TRACE(saved.uin);
        EXPECT_EQ(SaveAndLoad(saved, folder_), saved);
    }
}

TEST_F(AccountSettingsTest, StartNowIsNeitherStoredNorLoaded) {
    AccountSettings saved = RichAccount();
    saved.startNow = false;
    AccountRecord record(saved);
    ASSERT_TRUE(SaveAccount(record, folder_));
    EXPECT_FALSE(ReadJsonFile(AccountFile(folder_, saved.uin))->isMember("startNow"));

    AccountSettings loaded;
    loaded.uin = saved.uin;
    ASSERT_TRUE(LoadAccount(loaded, folder_));
    // The file was saved from a record with false, yet the default true stays. The second load
    // starts from false and keeps that, so loading touches the field in neither direction.
    EXPECT_TRUE(loaded.startNow);
    loaded.startNow = false;
    ASSERT_TRUE(LoadAccount(loaded, folder_));
    EXPECT_FALSE(loaded.startNow);
}

TEST_F(AccountSettingsTest, HandWrittenFileLoads) {
    // The file comes from the fixtures and not from SaveAccount, so a mistake that saving and
    // loading share cannot hide.
    std::filesystem::copy_file(KELVARIN_SETTINGS_FIXTURES "/10001.dat", folder_ / "10001.dat");
    AccountSettings a;
    a.uin = 10001;
    ASSERT_TRUE(LoadAccount(a, folder_));

    AccountSettings expected;
    expected.uin = 10001;
    expected.nick = "小明☃";
    // The mix of upper and lower case must come back unchanged.
    expected.hashs = "0123456789ABCDEF0123456789abcdef";
    expected.saveHash = expected.loginTrellvox = expected.loginFighting = true;
    expected.autoParking = expected.autoConfis = expected.autoReport = true;
    expected.useDoubleCard = expected.useDeconfisCard = expected.useTryCarCard = true;
    expected.useDoubleCardLimit = 35;
    expected.autoParkingEarn = 11;
    expected.autoParkingTime = 240;
    expected.autoConfisEarn = 12;
    expected.autoConfisTime = 300;
    expected.autoReportEarn = 500;
    expected.autoReportTime = 360;
    expected.parkingListWhite = expected.confisListWhite = expected.reportListWhite = true;
    expected.parkingList = "1001,1002,";
    expected.confisList = "2001,";
    expected.confisHalf = true;
    expected.confisMessage = "别停这里 \"谢谢\"\\";
    expected.reportList = "3001,3002,";
    expected.reportListIgnore = ",4001,4002";
    expected.allowFreeGarage = expected.justFreeGarage = expected.redSlotFirst = true;
    EXPECT_EQ(a, expected);
}

TEST_F(AccountSettingsTest, LoadingRules) {
    const AccountSettings rich = RichAccount();
    // One altered key in an otherwise full file. The change turns the rich record into the result
    // expected from loading; an empty one means that the result equals the rich record.
    struct Case {
        const char* key;
        std::optional<std::string> member;  // JSON text; nullopt removes the key
        std::function<void(AccountSettings&)> change;
    };
    // Numbers lose their fraction towards zero, so 29.9 gives 29 and -7.9 gives -7, while quoted
    // or out-of-range ones give 0. For a bool, any number but zero counts as true, even 0.25, but
    // the text "true" is false. For the last four keys, null, [] and {} count as not given, so the
    // limit stays at its default of 20; [35] is given but is no number, so it becomes 0.
    const Case cases[] = {
        // Every key but the last four is applied when missing or null.
        {"autoParking", std::nullopt, [](AccountSettings& a) { a.autoParking = false; }},
        {"saveHash", "null", [](AccountSettings& a) { a.saveHash = false; }},
        {"autoParkingTime", std::nullopt, [](AccountSettings& a) { a.autoParkingTime = 0; }},
        {"nick", std::nullopt, [](AccountSettings& a) { a.nick.clear(); }},
        {"hashs", std::nullopt, [](AccountSettings& a) { a.hashs.clear(); }},
        {"reportListIgnore", "null", [](AccountSettings& a) { a.reportListIgnore.clear(); }},
        // Conversions between kinds.
        {"nick", "42", [](AccountSettings& a) { a.nick.clear(); }},
        {"parkingList", "[\"1001\"]", [](AccountSettings& a) { a.parkingList.clear(); }},
        {"nick", "\"\\u5c0f\\ud83d\\ude97\"", [](AccountSettings& a) { a.nick = "小🚗"; }},
        {"autoReport", "0", [](AccountSettings& a) { a.autoReport = false; }},
        {"autoReport", "2", [](AccountSettings&) {}},
        {"autoConfis", "0.25", [](AccountSettings&) {}},
        {"autoParking", "\"true\"", [](AccountSettings& a) { a.autoParking = false; }},
        {"autoParkingTime", "true", [](AccountSettings& a) { a.autoParkingTime = 1; }},
        {"autoParkingTime", "29.9", [](AccountSettings& a) { a.autoParkingTime = 29; }},
        {"autoReportEarn", "-7.9", [](AccountSettings& a) { a.autoReportEarn = -7; }},
        {"autoParkingTime", "\"30\"", [](AccountSettings& a) { a.autoParkingTime = 0; }},
        {"autoReportTime", "2147483648", [](AccountSettings& a) { a.autoReportTime = 0; }},
        {"autoReportTime", "{\"a\":1}", [](AccountSettings& a) { a.autoReportTime = 0; }},
        // The last four keep their value unless given.
        {"useDoubleCardLimit", std::nullopt, [](AccountSettings& a) { a.useDoubleCardLimit = 20; }},
        {"useDoubleCardLimit", "null", [](AccountSettings& a) { a.useDoubleCardLimit = 20; }},
        {"useDoubleCardLimit", "[]", [](AccountSettings& a) { a.useDoubleCardLimit = 20; }},
        {"useDoubleCardLimit", "{}", [](AccountSettings& a) { a.useDoubleCardLimit = 20; }},
        {"useDoubleCardLimit", "0", [](AccountSettings& a) { a.useDoubleCardLimit = 0; }},
        {"useDoubleCardLimit", "\"35\"", [](AccountSettings& a) { a.useDoubleCardLimit = 0; }},
        {"useDoubleCardLimit", "[35]", [](AccountSettings& a) { a.useDoubleCardLimit = 0; }},
        {"allowFreeGarage", std::nullopt, [](AccountSettings& a) { a.allowFreeGarage = false; }},
        {"justFreeGarage", "null", [](AccountSettings& a) { a.justFreeGarage = false; }},
        {"redSlotFirst", "{}", [](AccountSettings& a) { a.redSlotFirst = false; }},
        {"redSlotFirst", "0", [](AccountSettings& a) { a.redSlotFirst = false; }},
        // The file name chose the account; a different or missing uin inside does not move it.
        {"uin", "99", [](AccountSettings&) {}},
        {"uin", std::nullopt, [](AccountSettings&) {}},
        {"startNow", "false", [](AccountSettings&) {}},
    };
    const Json::Value full = AccountToJson(rich);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.member.value_or("(missing)"));
        // A copy for each case, so one case's change does not leak into the next.
        Json::Value json = full;
        if (c.member) {
            json[c.key] = ParseJson(*c.member);
        } else {
            json.removeMember(c.key);
        }
        // Goes through a real file under the rich uin. In the uin cases the name and the content
        // disagree, and the name must win.
        ASSERT_TRUE(WriteJsonFile(AccountFile(folder_, rich.uin), json));

        // Starts from the defaults, not from the rich values. A key that keeps its old value
        // therefore shows 20 or false, and cannot be mistaken for the 35 or true that the full
        // file holds.
        AccountSettings loaded;
        loaded.uin = rich.uin;
        ASSERT_TRUE(LoadAccount(loaded, folder_));
        AccountSettings expected = rich;
        c.change(expected);
        EXPECT_EQ(loaded, expected);
    }
}

TEST_F(AccountSettingsTest, LastFourKeepTheValueTheyHadWhenMissing) {
    WriteBytes(AccountFile(folder_, 5), EncodeSettingsText("{\"uin\":5}\n"));
    AccountSettings a;
    a.uin = 5;
    // 9 is neither the default 20 nor the 0 of a failed conversion, so only a value left untouched
    // can pass.
    a.useDoubleCardLimit = 9;
    a.allowFreeGarage = a.justFreeGarage = a.redSlotFirst = true;
    ASSERT_TRUE(LoadAccount(a, folder_));
    EXPECT_EQ(a.useDoubleCardLimit, 9);
    EXPECT_TRUE(a.allowFreeGarage && a.justFreeGarage && a.redSlotFirst);
    // The counterpart: this key is applied even when missing, so the default true becomes false.
    EXPECT_FALSE(a.autoParking);
}

TEST_F(AccountSettingsTest, UnusableFileLeavesTheRecordAlone) {
    const AccountSettings before = RichAccount();
    const auto path = AccountFile(folder_, before.uin);
    // An empty file, one cut off in the middle, and two that are valid JSON but have no object at
    // the top.
    for (const std::string text : {"", "{\"nick\":", "[{\"nick\":\"x\"}]", "17"}) {
        SCOPED_TRACE(text);
        WriteBytes(path, EncodeSettingsText(text));
        // A fresh copy of the full record for each text. Comparing all of it shows that a failed
        // load does not leave some fields already changed.
        AccountSettings a = before;
        EXPECT_FALSE(LoadAccount(a, folder_));
        EXPECT_EQ(a, before);
    }
    // No file at all has to behave like an unusable one.
    std::filesystem::remove(path);
    AccountSettings a = before;
    EXPECT_FALSE(LoadAccount(a, folder_));
    EXPECT_EQ(a, before);
}

TEST_F(AccountSettingsTest, AFileNestedTooDeepIsUnreadable) {
    std::filesystem::copy_file(KELVARIN_SETTINGS_FIXTURES "/nested/10002.dat",
                               folder_ / "10002.dat");
    AccountSettings a = RichAccount();
    // Chooses the nested file; the other fields stay rich, so a partial load would be noticed.
    a.uin = 10002;
    const AccountSettings before = a;
    EXPECT_FALSE(LoadAccount(a, folder_));
    EXPECT_EQ(a, before);
}

TEST_F(AccountSettingsTest, SaveIntoAMissingFolderFailsAndKeepsTheRecord) {
    AccountRecord record(RichAccount());
    // The save must not create the folder. The failure is reported through the result, and the
    // record in memory stays usable for another try.
    EXPECT_FALSE(SaveAccount(record, folder_ / "gone"));
    EXPECT_EQ(record.Snapshot(), RichAccount());
}

}  // namespace
}  // namespace kelvarin
