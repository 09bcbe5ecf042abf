/*
 * Ties the shared account record to its file on disk: saving, loading and deleting all take the
 * file name from the record's own uin and do their disk work while the record's lock is held.
 */
#include "settings/account_record.h"

#include <system_error>

#include "settings/json_file.h"

namespace kelvarin {

bool SaveAccount(const AccountRecord::Locked& record, const std::filesystem::path& folder) {
    if (folder.empty()) {
        return false;
    }
    return WriteJsonFile(AccountFile(folder, record->uin), AccountToJson(*record));
}

bool SaveAccount(AccountRecord& record, const std::filesystem::path& folder) {
    // The temporary Locked lives until the full expression ends, so the lock covers the whole
    // write.
    return SaveAccount(record.Lock(), folder);
}

bool LoadAccount(AccountRecord& record, const std::filesystem::path& folder) {
    return record.Update([&](AccountSettings& settings) { return LoadAccount(settings, folder); });
}

void DeleteAccountFile(AccountRecord& record, const std::filesystem::path& folder) {
    if (folder.empty()) {
        return;
    }
    const AccountRecord::Locked account = record.Lock();
    std::error_code ignored;
    std::filesystem::remove(AccountFile(folder, account->uin), ignored);
}

}  // namespace kelvarin
