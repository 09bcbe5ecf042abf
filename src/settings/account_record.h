#pragma once

#include <filesystem>
#include <mutex>
#include <utility>

#include "settings/account_settings.h"

namespace kelvarin {

// The selected account's options, shared by the user-interface thread and the engine, and
// the settings folder its files belong in (the program's, handed down from its start; empty
// in a record that is never saved). The fields can only be reached through the record's lock:
//
//   record.Snapshot().autoParkingTime            // a copy, for reading
//   record.Update([&](AccountSettings& a) { a.nick = nick; });
//   { auto account = record.Lock();               // several steps at once, e.g. append
//     account->reportListIgnore += "," + uid;        // and save so that no other change
//     SaveAccount(account, record.folder()); }       // slips in between
//
// The lock is not recursive: while holding a Locked view, use the overloads that take it.
class AccountRecord {
public:
    // Exclusive access for as long as it lives. Neither copyable nor movable, so it cannot
    // outlive the scope that took it.
    class Locked {
    public:
        Locked(const Locked&) = delete;
        Locked& operator=(const Locked&) = delete;

        AccountSettings& operator*() const { return *settings_; }
        AccountSettings* operator->() const { return settings_; }

    private:
        friend class AccountRecord;
        Locked(std::mutex& mutex, AccountSettings& settings) : lock_(mutex), settings_(&settings) {}

        std::unique_lock<std::mutex> lock_;
        AccountSettings* settings_;
    };

    AccountRecord() = default;
    explicit AccountRecord(std::filesystem::path folder) : folder_(std::move(folder)) {}
    explicit AccountRecord(AccountSettings settings) : settings_(std::move(settings)) {}
    AccountRecord(const AccountRecord&) = delete;
    AccountRecord& operator=(const AccountRecord&) = delete;

    [[nodiscard]] Locked Lock() { return Locked(mutex_, settings_); }

    // Set once when the record is made, so it needs no lock.
    const std::filesystem::path& folder() const { return folder_; }

    [[nodiscard]] AccountSettings Snapshot() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return settings_;
    }

    // Runs fn(AccountSettings&) under the lock and returns what it returns.
    template <typename Fn>
    decltype(auto) Update(Fn&& fn) {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::forward<Fn>(fn)(settings_);
    }

private:
    mutable std::mutex mutex_;
    const std::filesystem::path folder_;
    AccountSettings settings_;
};

// Writes the file of the record's uin, holding the lock while it serialises and writes, so
// two saves never overlap and no half-made change is stored. On failure the old file is
// kept and the record keeps its values.
bool SaveAccount(AccountRecord& record, const std::filesystem::path& folder);
bool SaveAccount(const AccountRecord::Locked& record, const std::filesystem::path& folder);

// Loads the file of the record's uin under the lock (see LoadAccount of AccountSettings).
bool LoadAccount(AccountRecord& record, const std::filesystem::path& folder);

// Deletes the file of the record's uin; a missing file is not an error.
void DeleteAccountFile(AccountRecord& record, const std::filesystem::path& folder);

}  // namespace kelvarin
