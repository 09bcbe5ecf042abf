/*
 * Resolves the skey cookie to an account through the login service, then compares the query's g_tk
 * with the token computed from that same key. The token matters only once the account is known,
 * and a mismatch is looked up among the other accounts' logins before it counts as plainly bad. No
 * state is kept between requests.
 */
#include "game/platform_session.h"

#include <charconv>
#include <climits>
#include <cstdint>
#include <map>
#include <optional>

#include "http_parse.h"
#include "platform_token.h"

namespace kelvarin::sandbox {

std::string SessionAccount(const LoginService& login, const Request& request) {
    auto cookie = request.cookies.find("skey");
    if (cookie == request.cookies.end() || cookie->second.empty()) {
        return {};
    }
    // An unknown key ends up as the same empty string as a missing or empty cookie, so callers
    // need only test for empty.
    return login.UinForSkey(cookie->second).value_or(std::string{});
}

namespace {

// The query's g_tk (the token travels in the query, whatever the body holds); nullopt when
// there is none or it is no number.
std::optional<uint64_t> QueryToken(const Request& request) {
    std::multimap<std::string, std::string> query;
    ParseParams(request.query, query);
    auto token = query.find("g_tk");
    if (token == query.end() || token->second.empty()) {
        return std::nullopt;
    }
    const std::string& text = token->second;
    uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that is no digit, so "123abc" parses as 123 and is
    // refused only because end falls short of the text's end. A number too large for 64 bits comes
    // back as an error.
    if (error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// at() throws when there is no skey cookie, so callers must have made sure of it first.
uint64_t CookieToken(const Request& request) {
    return static_cast<uint64_t>(PlatformToken(request.cookies.at("skey")));
}

}  // namespace

bool TokenOfAnotherAccount(const LoginService& login, const Request& request,
                           const std::string& uin) {
    const auto token = QueryToken(request);
    // The order matters: the token is read only after the nullopt test, and CookieToken runs only
    // after the cookie is found. Values above INT32_MAX stop here without a lookup.
    if (!token || request.cookies.count("skey") == 0 || *token == CookieToken(request) ||
        *token > static_cast<uint64_t>(INT32_MAX)) {
        return false;
    }
    return login.OtherUinForToken(static_cast<int64_t>(*token), uin).has_value();
}

PlatformIdentity CheckPlatformSession(const LoginService& login, const Request& request) {
    PlatformIdentity identity;
    identity.uin = SessionAccount(login, request);
    // The result is still its default, NotSignedIn, at this return.
    if (identity.uin.empty()) {
        return identity;
    }
    const auto token = QueryToken(request);
    if (token && *token == CookieToken(request)) {
        identity.result = PlatformIdentity::Ok;
    } else if (TokenOfAnotherAccount(login, request, identity.uin)) {
        identity.result = PlatformIdentity::Crossed;
    } else {
        // A missing or malformed g_tk lands here too, since TokenOfAnotherAccount answers false
        // for it.
        identity.result = PlatformIdentity::BadToken;
    }
    return identity;
}

}  // namespace kelvarin::sandbox
