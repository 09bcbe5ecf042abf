#pragma once

#include <map>
#include <mutex>
#include <string>

namespace kelvarin {

struct KnownFriend {
    std::string uid;
    std::string nick;
};

// Every friend the account's own refreshes have listed since the program started, by uid:
// one table per account, never another account's friends. Written by the account's engine
// thread, read by the friend-list filters of the settings dialog; never emptied.
class KnownFriends {
public:
    // Enters or replaces the friend's entry.
    void Enter(const std::string& uid, const std::string& nick);
    // A copy of the table, taken under its lock.
    std::map<std::string, KnownFriend> Snapshot() const;
    size_t size() const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, KnownFriend> friends_;
};

}  // namespace kelvarin
