/*
 * Adds the session's token to a request path and sends it by GET or POST through the client's own
 * transport.
 */
#include "transport/api_client.h"

namespace kelvarin {

std::string AppendToken(const std::string& path, std::int32_t token) {
    // A path that already has a query continues it: "/a?x=1" with token 5 becomes "/a?x=1&g_tk=5".
    const char* separator = path.find('?') != std::string::npos ? "&" : "?";
    return path + separator + "g_tk=" + std::to_string(token);
}

bool RequestWithToken(ApiClient& action, const std::string& host, const std::string& path,
                      const std::string& referer, std::string& out, bool post,
                      const std::string& body) {
    action.request.SetServer(host);
    // The token is read from the session anew for each call.
    const std::string tokenPath = AppendToken(path, action.session.token());
    const bool answered = post ? action.request.Post(tokenPath, body, referer, false)
                               : action.request.Get(tokenPath, referer, false);
    if (!answered) {
        return false;
    }
    out = action.request.responseText();
    return true;
}

}  // namespace kelvarin
