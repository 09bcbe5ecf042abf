/*
 * Guards a uid-keyed table with one mutex, held for the whole of each call.
 */
#include "engine/known_friends.h"

namespace kelvarin {

void KnownFriends::Enter(const std::string& uid, const std::string& nick) {
    std::lock_guard lock(mutex_);
    friends_[uid] = KnownFriend{uid, nick};
}

std::map<std::string, KnownFriend> KnownFriends::Snapshot() const {
    std::lock_guard lock(mutex_);
    // The copy is made before the lock is released.
    return friends_;
}

size_t KnownFriends::size() const {
    std::lock_guard lock(mutex_);
    return friends_.size();
}

}  // namespace kelvarin
