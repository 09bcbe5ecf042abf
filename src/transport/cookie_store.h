#pragma once

#include <memory>
#include <string>

namespace kelvarin {

// The cookies of one account's requests: every HttpRequest made with the store reads and
// feeds it, from whatever thread, and no other request sees them. A platform session owns
// one (PlatformSession::cookies()), so that accounts played side by side in one process never
// carry each other's login. Must outlive every request made with it.
class CookieStore {
public:
    CookieStore();
    ~CookieStore();
    CookieStore(const CookieStore&) = delete;
    CookieStore& operator=(const CookieStore&) = delete;

    // "name=value" of the cookie that a request to url would carry (domain, path, expiry and
    // secure matching as a browser does), the most specific one when several match; empty
    // when there is none. url: "http://host[:port][/path]".
    std::string Read(const std::string& url, const std::string& name) const;

    // Forgets every cookie (tests; a sign-out).
    void Clear();

private:
    struct Share;  // libcurl's side of the store (curl_share.h)
    friend struct CookieStoreAccess;
    std::unique_ptr<Share> share_;
};

}  // namespace kelvarin
