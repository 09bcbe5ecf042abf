#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kelvarin::sandbox::test {

// One answer read off the socket, with header names as sent.
struct HttpAnswer {
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // Values of every header of that name (case-insensitive).
    std::vector<std::string> All(const std::string& name) const;
    std::string First(const std::string& name) const;
};

// Sends the bytes as they are to 127.0.0.1:port and reads until the server closes.
HttpAnswer Exchange(int port, const std::string& request);

// An HTTP/1.0 GET the way the program sends one: origin form with a Host header, or, through
// the proxy, an absolute-form target. extraHeaders are whole lines ending in "\r\n".
HttpAnswer OriginGet(int port, const std::string& host, const std::string& target,
                     const std::string& extraHeaders = "");
HttpAnswer ProxyGet(int port, const std::string& url, const std::string& extraHeaders = "");

}  // namespace kelvarin::sandbox::test
