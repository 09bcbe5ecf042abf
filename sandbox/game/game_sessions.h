#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace kelvarin::sandbox {

// The credentials the application frame hands out for the game, and the client tokens (the
// server times) of the canvas pages the game served. Bounded: the oldest grants are
// forgotten first. Safe to use from several threads.
class GameSessions {
public:
    struct Grant {
        std::string uin;
        std::string openid;
        std::string openkey;
        std::string pfkey;
    };

    explicit GameSessions(size_t maxGrants = 10000) : maxGrants_(maxGrants) {}

    // New credentials for a signed-in account (openid stays the same per account).
    Grant Issue(const std::string& uin);
    // The account the three credentials were issued to, if they were.
    std::optional<std::string> Redeem(const std::string& openid, const std::string& openkey,
                                      const std::string& pfkey) const;

    // A canvas page gave this client token to the account.
    void AddToken(const std::string& uin, int64_t token);
    bool HasToken(const std::string& uin, int64_t token) const;
    // The token was given to another account, and not to uin.
    bool TokenOfAnotherAccount(const std::string& uin, int64_t token) const;

    // Requests refused because their login cookie belonged to another account than the
    // session they were made in (see CheckPlatformSession and the game server's API).
    void CountCrossedLogin() { crossedLogins_.fetch_add(1, std::memory_order_relaxed); }
    int64_t crossedLogins() const { return crossedLogins_.load(std::memory_order_relaxed); }

private:
    static constexpr size_t kTokensPerAccount = 8;

    const size_t maxGrants_;
    mutable std::mutex mutex_;
    std::map<std::string, Grant> grants_;  // by openkey
    std::deque<std::string> grantOrder_;   // openkeys, oldest first
    std::map<std::string, std::deque<int64_t>> tokens_;
    std::atomic<int64_t> crossedLogins_{0};
};

}  // namespace kelvarin::sandbox
