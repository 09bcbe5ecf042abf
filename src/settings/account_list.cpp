#include "settings/account_list.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string_view>
#include <system_error>

#include "base/unicode.h"
#include "settings/account_lock.h"
#include "settings/app_config.h"
#include "settings/json_fields.h"
#include "settings/json_file.h"

namespace kelvarin {

namespace {

// Whether the leading digits of `name` make a number other than 0.
bool StartsWithNonZeroNumber(std::string_view name) {
    for (const char c : name) {
        if (c < '0' || c > '9') {
            return false;
        }
        if (c != '0') {
            return true;
        }
    }
    return false;
}

// Whether another program holds the claim on the account. Only a claim file that exists is
// tried: trying creates one.
bool PlayedElsewhere(const std::filesystem::path& folder, std::uint32_t uin) {
    std::error_code ignored;
    return std::filesystem::exists(folder / (std::to_string(uin) + ".lock"), ignored) &&
           AccountLock(folder, uin).busy();
}

// The stored list as far as it is sound, with counts of what was left out.
struct PlayingList {
    std::vector<std::uint32_t> uins;
    bool notAList = false;
    std::size_t notNumbers = 0;
    std::size_t repeats = 0;
    std::size_t pastLimit = 0;

    bool Sound() const { return !notAList && notNumbers == 0 && repeats == 0 && pastLimit == 0; }
};

// Whether the member holds a list at all; a file from before the list has none.
bool HoldsPlayingList(const Json::Value& root) {
    return root.isObject() && root.isMember(kPlayingAccountsKey) &&
           !root[kPlayingAccountsKey].isNull();
}

// An account number as the list stores it: a whole JSON number from 1 to the largest
// account number. 10001.0 or "10001" were never written by the program, so they are damage
// rather than accounts.
std::optional<std::uint32_t> AccountNumberEntry(const Json::Value& entry) {
    if (entry.type() == Json::intValue) {
        const Json::Int64 value = entry.asInt64();
        if (value > 0 && value <= std::numeric_limits<std::uint32_t>::max()) {
            return static_cast<std::uint32_t>(value);
        }
    } else if (entry.type() == Json::uintValue) {
        const Json::UInt64 value = entry.asUInt64();
        if (value > 0 && value <= std::numeric_limits<std::uint32_t>::max()) {
            return static_cast<std::uint32_t>(value);
        }
    }
    return std::nullopt;
}

PlayingList ReadPlayingList(const Json::Value& member) {
    PlayingList list;
    if (!member.isArray()) {
        list.notAList = true;
        return list;
    }
    // The whole file is at most kMaxSettingsFileBytes, so even a hostile list is a bounded
    // walk; only what is kept is bounded here.
    for (const Json::Value& entry : member) {
        const std::optional<std::uint32_t> uin = AccountNumberEntry(entry);
        if (!uin) {
            ++list.notNumbers;
        } else if (std::find(list.uins.begin(), list.uins.end(), *uin) != list.uins.end()) {
            ++list.repeats;
        } else if (list.uins.size() == kMaxPlayingAccounts) {
            ++list.pastLimit;
        } else {
            list.uins.push_back(*uin);
        }
    }
    return list;
}

// The accounts the file's root stands for: its list, or the default account of a file
// without one.
PlayingList PlayingListOf(const Json::Value& root) {
    if (HoldsPlayingList(root)) {
        return ReadPlayingList(root[kPlayingAccountsKey]);
    }
    PlayingList list;
    if (root.isObject()) {
        if (const std::uint32_t uin = JsonToUInt(root["defaultUin"]); uin != 0) {
            list.uins.push_back(uin);
        }
    }
    return list;
}

Json::Value PlayingListJson(const std::vector<std::uint32_t>& uins) {
    Json::Value json(Json::arrayValue);
    for (const std::uint32_t uin : uins) {
        json.append(uin);
    }
    return json;
}

std::string Count(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string DescribeProblem(const std::filesystem::path& file, const PlayingList& list) {
    const std::string where = "the list of accounts to bring back in " + file.string();
    if (list.notAList) {
        return where + " is no list: no account is brought back";
    }
    std::vector<std::string> parts;
    if (list.notNumbers > 0) {
        parts.push_back(Count(list.notNumbers, "entry that is no account number",
                              "entries that are no account numbers"));
    }
    if (list.repeats > 0) {
        parts.push_back(Count(list.repeats, "repeated account", "repeated accounts"));
    }
    if (list.pastLimit > 0) {
        parts.push_back(Count(list.pastLimit, "account", "accounts") + " past the " +
                        std::to_string(kMaxPlayingAccounts) + " kept");
    }
    std::string what;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        what += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
    }
    return where + " has " + what + ", left out; " +
           Count(list.uins.size(), "account is", "accounts are") + " brought back";
}

// Adds `uin` at the end unless it is listed; false when the list is full.
bool AddAccount(std::vector<std::uint32_t>& uins, std::uint32_t uin) {
    if (std::find(uins.begin(), uins.end(), uin) != uins.end()) {
        return true;
    }
    if (uins.size() >= kMaxPlayingAccounts) {
        return false;
    }
    uins.push_back(uin);
    return true;
}

// Replaces the stored list with what `edit` makes of the current one; `edit` returns false
// to refuse the change.
template <typename Edit>
bool RecordPlaying(const std::filesystem::path& folder, Edit edit) {
    bool refused = false;
    const bool written = UpdateAppConfigFile(folder, [&](Json::Value& root) {
        PlayingList list = PlayingListOf(root);
        const std::vector<std::uint32_t> before = list.uins;
        if (!edit(list.uins)) {
            refused = true;
            return false;
        }
        // A damaged list is written as it was read even when the edit changed nothing, so
        // that its damage is told once; a file from before the list keeps its bytes.
        if (list.uins == before && (!HoldsPlayingList(root) || list.Sound())) {
            return false;
        }
        root[kPlayingAccountsKey] = PlayingListJson(list.uins);
        return true;
    });
    return written && !refused;
}

}  // namespace

void EnumerateAccounts(const std::filesystem::path& folder, std::vector<std::string>& list) {
    constexpr std::string_view kExtension = ".dat";
    std::vector<std::string> found;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        std::error_code ignored;
        if (it->is_directory(ignored)) {
            continue;
        }
        const std::string file = it->path().filename().string();
        if (file.size() <= kExtension.size() || !file.ends_with(kExtension) || !IsValidUtf8(file)) {
            continue;
        }
        std::string name = file.substr(0, file.find('.'));
        if (StartsWithNonZeroNumber(name)) {
            found.push_back(std::move(name));
        }
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    list.insert(list.end(), found.begin(), found.end());
}

AccountsToBringBack ReadAccountsToBringBack(const std::filesystem::path& folder) {
    AccountsToBringBack back;
    if (folder.empty()) {
        return back;
    }
    const std::filesystem::path file = AppConfigFile(folder);
    const std::optional<Json::Value> root = ReadJsonFile(file);
    if (!root) {
        return back;
    }
    PlayingList list = PlayingListOf(*root);
    back.listed = HoldsPlayingList(*root);
    if (!list.Sound()) {
        back.problem = DescribeProblem(file, list);
    }
    back.uins = std::move(list.uins);
    return back;
}

bool RecordAccountPlaying(const std::filesystem::path& folder, std::uint32_t uin) {
    if (uin == 0) {
        return false;
    }
    return RecordPlaying(folder,
                         [uin](std::vector<std::uint32_t>& uins) { return AddAccount(uins, uin); });
}

bool RecordAccountStopped(const std::filesystem::path& folder, std::uint32_t uin) {
    if (uin == 0) {
        return false;
    }
    return RecordPlaying(folder, [uin](std::vector<std::uint32_t>& uins) {
        std::erase(uins, uin);
        return true;
    });
}

bool RecordOnlyAccountPlaying(const std::filesystem::path& folder, std::uint32_t uin) {
    if (uin == 0) {
        return false;
    }
    return RecordPlaying(folder, [&folder, uin](std::vector<std::uint32_t>& uins) {
        std::erase_if(uins, [&folder, uin](std::uint32_t listed) {
            return listed != uin && !PlayedElsewhere(folder, listed);
        });
        return AddAccount(uins, uin);
    });
}

void KeepPlayingAccounts(const Json::Value& stored, Json::Value& json) {
    if (HoldsPlayingList(stored)) {
        json[kPlayingAccountsKey] =
            PlayingListJson(ReadPlayingList(stored[kPlayingAccountsKey]).uins);
    }
}

}  // namespace kelvarin
