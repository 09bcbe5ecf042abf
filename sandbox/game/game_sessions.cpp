/*
 * Keeps, under one mutex, the credentials issued for entering the game and the client tokens its
 * pages gave out. Issue makes a grant, Redeem turns its three parts back into the account, and
 * AddToken and the two token queries then tie later API calls to that account. Both stores are
 * bounded by dropping the oldest entries.
 */
#include "game/game_sessions.h"

#include <algorithm>

#include "digest.h"
#include "random_text.h"

namespace kelvarin::sandbox {

GameSessions::Grant GameSessions::Issue(const std::string& uin) {
    static constexpr const char* kHex = "0123456789ABCDEF";
    Grant grant;
    grant.uin = uin;
    // openid names the account to this application only; it is no secret.
    grant.openid = HexUpper(Md5("openid:347:" + uin));
    grant.openkey = RandomText(kHex, 32);
    grant.pfkey = RandomText(kHex, 32);
    std::lock_guard lock(mutex_);
    // Makes room before inserting. grants_ and grantOrder_ must change together, as the queue is
    // what tells which openkey is oldest.
    if (grantOrder_.size() >= maxGrants_) {
        grants_.erase(grantOrder_.front());
        grantOrder_.pop_front();
    }
    grants_[grant.openkey] = grant;
    grantOrder_.push_back(grant.openkey);
    return grant;
}

std::optional<std::string> GameSessions::Redeem(const std::string& openid,
                                                const std::string& openkey,
                                                const std::string& pfkey) const {
    // A grant is not used up by redeeming it, so the same three values work again until newer
    // grants push it out.
    std::lock_guard lock(mutex_);
    auto it = grants_.find(openkey);
    if (it == grants_.end() || it->second.openid != openid || it->second.pfkey != pfkey) {
        return std::nullopt;
    }
    return it->second.uin;
}

void GameSessions::AddToken(const std::string& uin, int64_t token) {
    std::lock_guard lock(mutex_);
    auto& tokens = tokens_[uin];
    // A repeated token keeps its old place in the queue and takes no second slot. With eight held,
    // a new ninth drops the oldest.
    if (std::find(tokens.begin(), tokens.end(), token) != tokens.end()) {
        return;
    }
    tokens.push_back(token);
    while (tokens.size() > kTokensPerAccount) {
        tokens.pop_front();
    }
}

bool GameSessions::HasToken(const std::string& uin, int64_t token) const {
    std::lock_guard lock(mutex_);
    auto it = tokens_.find(uin);
    return it != tokens_.end() &&
           std::find(it->second.begin(), it->second.end(), token) != it->second.end();
}

bool GameSessions::TokenOfAnotherAccount(const std::string& uin, int64_t token) const {
    std::lock_guard lock(mutex_);
    bool others = false;
    for (const auto& [holder, tokens] : tokens_) {
        if (std::find(tokens.begin(), tokens.end(), token) != tokens.end()) {
            // Holding the token itself settles it for uin. The loop can't stop at the first other
            // holder, because uin may come later in the map.
            if (holder == uin) {
                return false;
            }
            others = true;
        }
    }
    return others;
}

}  // namespace kelvarin::sandbox
