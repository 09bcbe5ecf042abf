#pragma once

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace kelvarin::sandbox {

// One request as the sandbox's services see it, whether it arrived as an origin request
// (Host header) or through the proxy (absolute-form target).
struct Request {
    std::string method;                              // "GET", "POST"
    std::string host;                                // as addressed, without ":port"
    std::string path;                                // without the query
    std::string query;                               // raw text after "?", may be empty
    std::multimap<std::string, std::string> params;  // query (and form body) values, decoded
    std::multimap<std::string, std::string> headers;
    std::map<std::string, std::string> cookies;  // from the Cookie header
    std::string body;                            // raw bytes

    // The first value of a query or form parameter, or "" when there is none.
    std::string Param(const std::string& name) const {
        auto it = params.find(name);
        return it == params.end() ? std::string{} : it->second;
    }
    // The first header of that name, compared without regard to case, or "".
    std::string Header(const std::string& name) const {
        for (const auto& [key, value] : headers) {
            if (key.size() == name.size() &&
                std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
                    return std::tolower(static_cast<unsigned char>(a)) ==
                           std::tolower(static_cast<unsigned char>(b));
                })) {
                return value;
            }
        }
        return {};
    }
};

struct Response {
    int status = 200;
    std::string contentType = "text/html";
    std::string body;                     // raw bytes, sent as they are
    std::vector<std::string> setCookies;  // each a full Set-Cookie value
    std::string location;                 // for redirects
    // When set, the body goes out this many bytes at a time with a pause after each, as from
    // a slow line.
    size_t paceBytes = 0;
    std::chrono::milliseconds pacePause{0};
};

// One outside service the sandbox imitates (the platform login, the application frame, the
// game server, the static files, the maker's site). Services are independent peers of the
// client: they never use the client's protocol code.
class Service {
public:
    virtual ~Service() = default;
    // The hosts this service answers for by default (the client's compiled-in names); a
    // request to a loopback address or an unknown host is offered to every service.
    virtual std::vector<std::string> Hosts() const = 0;
    // Answers the request and returns true, or returns false when the path is not its own.
    virtual bool Handle(const Request& request, Response& response) = 0;
};

}  // namespace kelvarin::sandbox
