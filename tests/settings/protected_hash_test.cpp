/*
 * Checks how an account's hash gets to disk and back. The tests save a record, read the raw field
 * or file, and load the account again, once with another key file in force. Others hand
 * ProtectHash and UnprotectHash their texts directly. What ties them together is the key file:
 * KELVARIN_KEY_FILE names it, and the fixture points it at a fresh temporary folder for each test.
 */
#include "settings/protected_hash.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "settings/account_record.h"
#include "settings/json_file.h"
#include "temp_home.h"

namespace kelvarin {
namespace {

namespace fs = std::filesystem;

constexpr char kHash[] = "E10ADC3949BA59ABBE56E057F20F883E";

class ProtectedHashTest : public testing_support::TempHome {
protected:
    // Reads the JSON field without UnprotectHash, so a test sees the form on disk. The file must
    // exist by then.
    std::string StoredHash(std::uint32_t uin) const {
        return (*ReadJsonFile(AccountFile(folder_, uin)))["hashs"].asString();
    }
    // Starts from an empty AccountSettings, so what comes back is from the file and not from the
    // saved record. A function returning a value cannot use ASSERT_TRUE, hence EXPECT_TRUE.
    AccountSettings Load(std::uint32_t uin) const {
        AccountSettings a;
        a.uin = uin;
        EXPECT_TRUE(LoadAccount(a, folder_));
        return a;
    }
};

TEST_F(ProtectedHashTest, SavedHashIsProtectedAndLoadsBack) {
    AccountRecord record;
    record.Update([](AccountSettings& a) {
        a.uin = 10001;
        a.hashs = kHash;
    });
    ASSERT_TRUE(SaveAccount(record, folder_));

    const std::string stored = StoredHash(10001);
    EXPECT_FALSE(stored.empty());
    EXPECT_EQ(stored.find_first_not_of(
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);
    // The whole decoded file is searched, so a plain copy under another field would fail too.
    EXPECT_EQ(DecodeSettingsText(ReadBytes(AccountFile(folder_, 10001))).find(kHash),
              std::string::npos);
    EXPECT_EQ(Load(10001).hashs, kHash);

    // The key lives outside the settings folder and only its owner may read it.
    const fs::path key = root_ / "keys" / "hash.key";
    EXPECT_EQ(HashKeyFile(), key);
    struct stat info {};
    ASSERT_EQ(stat(key.c_str(), &info), 0);
    // st_mode also holds the file type, which the mask removes.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 32);
}

TEST_F(ProtectedHashTest, PlainHashIsTakenAndProtectedAtTheNextSave) {
    fs::copy_file(KELVARIN_SETTINGS_FIXTURES "/10001.dat", folder_ / "10001.dat");
    AccountRecord record;
    record.Update([](AccountSettings& a) { a.uin = 10001; });
    ASSERT_TRUE(LoadAccount(record, folder_));
    const std::string plain = record.Snapshot().hashs;
    ASSERT_EQ(plain, "0123456789ABCDEF0123456789abcdef");

    ASSERT_TRUE(SaveAccount(record, folder_));
    EXPECT_NE(StoredHash(10001), plain);
    EXPECT_EQ(Load(10001).hashs, plain);
}

TEST_F(ProtectedHashTest, AnotherUsersKeyCannotRecoverTheHash) {
    AccountRecord record;
    record.Update([](AccountSettings& a) {
        a.uin = 10001;
        a.nick = "小明";
        a.hashs = kHash;
    });
    ASSERT_TRUE(SaveAccount(record, folder_));

    const fs::path other = root_ / "other-user" / "hash.key";
    UseKeyFile(other);
    // Only the key differs here; the nick below shows that an unreadable hash does not fail the
    // whole load.
    const AccountSettings seen = Load(10001);
    EXPECT_EQ(seen.hashs, "");
    EXPECT_EQ(seen.nick, "小明");
    EXPECT_FALSE(fs::exists(other)) << "loading must not create a key";

    // With a key of its own, the other user still cannot read the first user's hash.
    ASSERT_TRUE(ProtectHash("x").has_value());
    EXPECT_TRUE(fs::exists(other));
    EXPECT_EQ(Load(10001).hashs, "");

    // Neither load has rewritten the file, so the first key still recovers the hash.
    UseKeyFile(root_ / "keys" / "hash.key");
    EXPECT_EQ(Load(10001).hashs, kHash);
}

TEST_F(ProtectedHashTest, StoredTextsThatAreNoHashLoadAsEmpty) {
    const std::string good = ProtectHash(kHash).value();
    ASSERT_EQ(UnprotectHash(good), kHash);
    std::string flipped = good;
    // Swaps one character for a different one of the Base64 alphabet, so that only the content is
    // wrong, not the form.
    flipped[good.size() / 2] = flipped[good.size() / 2] == 'A' ? 'B' : 'A';

    // The near misses include two of the right length, 32: one ends in G, no hex digit, and one
    // starts with a space.
    const std::string cases[] = {
        "",
        "abc",
        "0123456789ABCDEF0123456789ABCDE",    // 31 digits
        "0123456789ABCDEF0123456789ABCDEF0",  // 33 digits
        "0123456789ABCDEF0123456789ABCDEG",
        " 0123456789ABCDEF0123456789ABCDE",
        flipped,
        good.substr(0, good.size() - 4),
        good + "\n",
        "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNkZWZnaGlqa2xtbm9w",  // Base64, not ours
    };
    for (const std::string& stored : cases) {
        SCOPED_TRACE(stored);
        EXPECT_EQ(UnprotectHash(stored), "");
    }
    EXPECT_EQ(ProtectHash("").value(), "");
}

TEST_F(ProtectedHashTest, WithoutAUsableKeyTheHashIsNotStored) {
    const fs::path key = root_ / "keys" / "hash.key";
    fs::create_directories(key.parent_path());
    // Five bytes, where a created key has 32.
    WriteBytes(key, "short");

    AccountRecord record;
    record.Update([](AccountSettings& a) {
        a.uin = 7;
        a.hashs = kHash;
        a.nick = "kept";
    });
    // The save succeeds all the same: only the hash is left out.
    ASSERT_TRUE(SaveAccount(record, folder_));
    EXPECT_EQ(StoredHash(7), "");
    EXPECT_EQ(Load(7).nick, "kept");
    EXPECT_EQ(ReadBytes(key), "short") << "an existing key file is never replaced";
}

}  // namespace
}  // namespace kelvarin
