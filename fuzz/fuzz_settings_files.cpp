// The settings files (appconfig.dat and an account's <uin>.dat), fed arbitrary bytes: loading
// must neither crash nor throw, and a file saved from what was loaded must load again. (Texts
// need not come back byte for byte: the file format cannot hold every byte sequence.)
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "settings/account_record.h"
#include "settings/account_settings.h"
#include "settings/app_config.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kUin = 10001;

const fs::path& TheFolder() {
    static const fs::path folder = [] {
        std::string pattern =
            (fs::temp_directory_path() / "kelvarin-fuzz-settings-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        // Left for whoever owns TMPDIR (scripts/fuzz gives every run a scratch folder). The
        // key file of the password hash lives there too, never in the user's home.
        ::setenv("KELVARIN_KEY_FILE", (fs::path(pattern) / "hash.key").c_str(), 1);
        return fs::path(pattern);
    }();
    return folder;
}

void Put(const fs::path& path, const std::uint8_t* data, size_t size) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    using namespace kelvarin;
    const fs::path& folder = TheFolder();

    Put(AppConfigFile(folder), data, size);
    AppConfig config;
    if (LoadAppConfig(folder, config)) {
        AppConfig again;
        // A save may refuse a value too large to read back; what it writes must load.
        if (SaveAppConfig(folder, config) && !LoadAppConfig(folder, again)) {
            std::fprintf(stderr, "appconfig.dat does not load back as saved\n");
            std::abort();
        }
    }

    Put(AccountFile(folder, kUin), data, size);
    AccountSettings account;
    account.uin = kUin;
    if (LoadAccount(account, folder)) {
        AccountRecord record(account);
        AccountSettings again;
        again.uin = kUin;
        if (SaveAccount(record, folder) && !LoadAccount(again, folder)) {
            std::fprintf(stderr, "the account file does not load back as saved\n");
            std::abort();
        }
    }
    return 0;
}
