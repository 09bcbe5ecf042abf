#pragma once

#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kelvarin {

// Appends the accounts that have a settings file in `folder`, in ascending text order, each
// once: the name of every "*.dat" file up to its first dot, when that name begins with a
// number other than 0 ("123.bak.dat" lists as "123", "0123.dat" as "0123"; "appconfig.dat"
// and "0.dat" are not listed).
void EnumerateAccounts(const std::filesystem::path& folder, std::vector<std::string>& list);

// The accounts that were playing when the desktop program ended start again at its next
// start, each on its remembered hash. The list lives in the application's settings file
// (AppConfigFile) under this key, as account numbers in the order the accounts started.
inline constexpr char kPlayingAccountsKey[] = "playingUins";

// The most accounts the list keeps. The desktop gives each account a tab of its own with its
// own engine, platform session and threads, and every one of them talks to the game's
// servers from the same address: a few dozen is already more than one window serves well (a
// fleet runs one kelvarin-cli per account instead). A longer list is damage, and bringing
// back thousands of engines at one start would swamp the machine and the servers.
inline constexpr std::size_t kMaxPlayingAccounts = 32;

struct AccountsToBringBack {
    std::vector<std::uint32_t> uins;  // each once, in the order they started playing
    // Whether the file holds the list. A file from before it names the default account only,
    // for the login dialog to open on, as the program has always started.
    bool listed = false;
    // What of the stored list was left out and why, one line for the log; empty when the
    // list was sound.
    std::string problem;
};

// The accounts to start again. A file written before the list existed gives the default
// account alone (none when it has none), as the program has always started; a list recorded
// empty gives none. A damaged list is read as far as it is sound: entries that are not
// account numbers (0, negative, too large, not whole numbers, text, nested arrays or objects)
// and repeats are left out, and entries past kMaxPlayingAccounts are dropped. A missing or
// unreadable file gives none and no problem, as it reads as the defaults everywhere.
AccountsToBringBack ReadAccountsToBringBack(const std::filesystem::path& folder);

// Records that account `uin` plays (added at the end when it is not listed) or has stopped
// (taken out), rewriting the application's settings file whole or not at all and leaving its
// other members as they are; a damaged list is stored as far as it was sound. False when the
// file could not be written, `uin` is 0, or the list already holds kMaxPlayingAccounts others.
bool RecordAccountPlaying(const std::filesystem::path& folder, std::uint32_t uin);
bool RecordAccountStopped(const std::filesystem::path& folder, std::uint32_t uin);

// The desktop program as it is today plays one account: records that `uin` plays and that
// every other listed account has stopped, except those another program holds the claim of
// (account_lock.h), which are still playing there. Same results as RecordAccountPlaying.
bool RecordOnlyAccountPlaying(const std::filesystem::path& folder, std::uint32_t uin);

// For SaveAppConfig, which writes the options from a record that has no list: copies the sound
// part of the list `stored` holds, if it holds one, into `json`.
void KeepPlayingAccounts(const Json::Value& stored, Json::Value& json);

}  // namespace kelvarin
