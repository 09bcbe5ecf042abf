#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "transport/cookie_store.h"
#include "transport/services.h"

namespace kelvarin {

// What every request of one signed-in account shares: the hosts it goes to, its cookies, and
// the platform login it carries (the skey cookie's text and the anti-forgery token derived
// from it). Nothing of it is shared with another account's session. The program creates one at
// start and hands it to whatever makes requests; the login flow writes it, the engine, the dialogs
// and their worker threads read it.
class PlatformSession {
public:
    explicit PlatformSession(Services services = {});
    PlatformSession(const PlatformSession&) = delete;
    PlatformSession& operator=(const PlatformSession&) = delete;

    // The account's cookie store: every request made for the account uses it, from any
    // thread (the store locks itself).
    CookieStore& cookies() const { return cookies_; }

    // A copy, so that another thread may replace the table meanwhile.
    Services services() const;
    void SetServices(const Services& services);

    // The platform's anti-forgery token: 0 until the first sign-in, then a value in
    // 0 .. 2147483647 derived from the skey login cookie.
    std::int32_t token() const { return token_.load(std::memory_order_relaxed); }
    void SetToken(std::int32_t token) { token_.store(token, std::memory_order_relaxed); }

    // The signed-in account's skey text, for the engine.
    std::string skeyText() const;
    void SetSkeyText(std::string skey);

    // Reads the skey cookie that applies to the account-check host: "skey=value" reduced to
    // the text from its first "@" (the value) when there is one, the whole cookie text
    // otherwise, empty when the store has no such cookie. Keeps the result as the skey text,
    // takes the token computed from it, and returns it.
    std::string ReadSkeyCookie();

private:
    mutable CookieStore cookies_;
    mutable std::mutex mutex_;  // guards services_ and skeyText_
    Services services_;
    std::string skeyText_;
    std::atomic<std::int32_t> token_{0};
};

}  // namespace kelvarin
