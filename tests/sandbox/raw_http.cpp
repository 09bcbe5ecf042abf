/*
 * Sends one HTTP request to a loopback port and splits the reply into status, headers and body.
 * OriginGet and ProxyGet differ in the request line, a path or an absolute URL, and both leave the
 * rest to Exchange, which opens a new connection each time and hands the bytes received to Parse.
 * The end of the reply is the server closing the connection, so requests ask for that; a server
 * that kept it open would leave the read waiting.
 */
#include "raw_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace kelvarin::sandbox::test {
namespace {

bool SameName(const std::string& a, const std::string& b) {
    // The sizes must be equal first, since std::equal would otherwise read past the end of b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

HttpAnswer Parse(const std::string& raw) {
    HttpAnswer answer;
    size_t headEnd = raw.find("\r\n\r\n");
    if (headEnd == std::string::npos || raw.rfind("HTTP/1.", 0) != 0) {
        return answer;
    }
    answer.body = raw.substr(headEnd + 4);
    std::string head = raw.substr(0, headEnd);
    size_t lineEnd = head.find("\r\n");
    std::string statusLine = head.substr(0, lineEnd);
    // The status is the three characters after the first space: "HTTP/1.0 200 OK" gives 200.
    answer.status = std::stoi(statusLine.substr(statusLine.find(' ') + 1, 3));
    while (lineEnd != std::string::npos) {
        size_t start = lineEnd + 2;
        // Moves lineEnd on before the line is looked at, so the continue below cannot loop for
        // ever.
        lineEnd = head.find("\r\n", start);
        std::string line =
            head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
        size_t colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        // A header with no value gives npos here, which substr would answer with an exception.
        size_t valueStart = line.find_first_not_of(' ', colon + 1);
        answer.headers.emplace_back(line.substr(0, colon),
                                    valueStart == std::string::npos ? "" : line.substr(valueStart));
    }
    return answer;
}

}  // namespace

// Keeps repeated headers such as Set-Cookie apart, in the order they arrived.
std::vector<std::string> HttpAnswer::All(const std::string& name) const {
    std::vector<std::string> values;
    for (const auto& [key, value] : headers) {
        if (SameName(key, name)) {
            values.push_back(value);
        }
    }
    return values;
}

std::string HttpAnswer::First(const std::string& name) const {
    auto values = All(name);
    return values.empty() ? std::string{} : values.front();
}

HttpAnswer Exchange(int port, const std::string& request) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        throw std::runtime_error("socket");
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A refused connection gives an empty answer, while a failure to create the socket throws.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return {};
    }
    size_t sent = 0;
    while (sent < request.size()) {
        // send may take only part of the data. MSG_NOSIGNAL turns a closed peer into an error
        // instead of a signal that would end the test program.
        ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            break;
        }
        sent += static_cast<size_t>(n);
    }
    std::string raw;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            break;
        }
        raw.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return Parse(raw);
}

HttpAnswer OriginGet(int port, const std::string& host, const std::string& target,
                     const std::string& extraHeaders) {
    // Each extra header must bring its own line break, as the next header follows directly.
    return Exchange(port, "GET " + target + " HTTP/1.0\r\nHost: " + host + "\r\n" + extraHeaders +
                              "Connection: close\r\n\r\n");
}

HttpAnswer ProxyGet(int port, const std::string& url, const std::string& extraHeaders) {
    std::string host = url.substr(7, url.find_first_of("/?", 7) - 7);
    return Exchange(port, "GET " + url + " HTTP/1.0\r\nHost: " + host + "\r\n" + extraHeaders +
                              "Connection: close\r\n\r\n");
}

}  // namespace kelvarin::sandbox::test
