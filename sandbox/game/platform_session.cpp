#include "game/platform_session.h"

#include <charconv>
#include <cstdint>
#include <map>

#include "http_parse.h"
#include "platform_token.h"

namespace kelvarin::sandbox {

std::string SessionAccount(const LoginService& login, const Request& request) {
    auto cookie = request.cookies.find("skey");
    if (cookie == request.cookies.end() || cookie->second.empty()) {
        return {};
    }
    return login.UinForSkey(cookie->second).value_or(std::string{});
}

PlatformIdentity CheckPlatformSession(const LoginService& login, const Request& request) {
    PlatformIdentity identity;
    identity.uin = SessionAccount(login, request);
    if (identity.uin.empty()) {
        return identity;
    }
    // The token travels in the query, whatever the body holds.
    std::multimap<std::string, std::string> query;
    ParseParams(request.query, query);
    auto token = query.find("g_tk");
    uint64_t value = 0;
    bool number = false;
    if (token != query.end() && !token->second.empty()) {
        const std::string& text = token->second;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        number = error == std::errc{} && end == text.data() + text.size();
    }
    const auto expected = static_cast<uint64_t>(PlatformToken(request.cookies.at("skey")));
    identity.result =
        number && value == expected ? PlatformIdentity::Ok : PlatformIdentity::BadToken;
    return identity;
}

}  // namespace kelvarin::sandbox
