#pragma once

#include <cstdint>
#include <string>

#include "transport/http_request.h"
#include "transport/platform_session.h"

namespace kelvarin {

// Base of the protocol classes (login, game, update): one transport, the platform session
// whose hosts, cookies and token its requests use, plus the three values the game API stamps on
// every call.
class ApiClient {
public:
    explicit ApiClient(PlatformSession& platform)
        : session(platform), request(platform.cookies()) {}
    virtual ~ApiClient() = default;
    ApiClient(const ApiClient&) = delete;
    ApiClient& operator=(const ApiClient&) = delete;

    PlatformSession& session;
    HttpRequest request;
    std::int32_t callCount = 0;
    std::string clientVersion;
    std::int32_t clientToken = 0;
};

// Sends path with "&g_tk=N" (or "?g_tk=N" when path has no query) appended; the token is
// appended even while it is still 0. Returns true on success with the decoded answer in out;
// on failure out is left untouched and action.request.failure() tells why.
bool RequestWithToken(ApiClient& action, const std::string& host, const std::string& path,
                      const std::string& referer, std::string& out, bool post,
                      const std::string& body);

// The token path of RequestWithToken, exposed for the callers that log or test it.
std::string AppendToken(const std::string& path, std::int32_t token);

}  // namespace kelvarin
