#pragma once

#include <string>

#include "login_service.h"
#include "service.h"

namespace kelvarin::sandbox {

// The platform's own check of a request made on a signed-in user's behalf: the session key
// cookie must belong to a login, and the query's g_tk must be the token of that key. A g_tk
// that is the token of another account's live login is a crossed login: the request carries
// one account's cookies for another account's session.
struct PlatformIdentity {
    enum Result { Ok, NotSignedIn, BadToken, Crossed };
    Result result = NotSignedIn;
    std::string uin;  // set when the session key is known
};

PlatformIdentity CheckPlatformSession(const LoginService& login, const Request& request);

// The account behind the request's session key cookie, without the token check.
std::string SessionAccount(const LoginService& login, const Request& request);

// Whether the query's g_tk is the token of another account's live login than uin's, whose
// session key cookie the request carries (and not the token of that key).
bool TokenOfAnotherAccount(const LoginService& login, const Request& request,
                           const std::string& uin);

}  // namespace kelvarin::sandbox
