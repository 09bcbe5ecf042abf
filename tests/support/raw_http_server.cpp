/*
 * Accepts loopback connections on one background thread and takes each from raw bytes to raw
 * answer before the next. A connection is read up to the blank line, then for as much body as its
 * Content-Length names, recorded, and handed to the responder, whose text goes back unchanged. The
 * test's thread shares the recorded requests and the pace with the server's thread under one
 * mutex, while an atomic flag ends the loop.
 */
#include "raw_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace kelvarin::testing {

namespace {

// Searches a lower-cased copy, since header names ignore case. The leading CRLF in the pattern
// ties the match to the start of a line. Without the header the result is 0, so no body is waited
// for.
size_t ContentLength(const std::string& head) {
    std::string lower = head;
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    const auto at = lower.find("\r\ncontent-length:");
    if (at == std::string::npos) {
        return 0;
    }
    // 17 is the length of the pattern: 2 for CRLF, 14 for the name, 1 for the colon. stoul skips
    // the space before the number and stops at the CR after it.
    return static_cast<size_t>(std::stoul(head.substr(at + 17)));
}

}  // namespace

std::vector<std::string> RawHttpServer::Request::headerLines() const {
    std::vector<std::string> lines;
    size_t start = head.find("\r\n");
    while (start != std::string::npos) {
        start += 2;
        // The last line has no CRLF after it, as head ends before the blank line: end is then
        // npos, which takes the rest and ends the loop.
        const size_t end = head.find("\r\n", start);
        lines.push_back(head.substr(start, end == std::string::npos ? end : end - start));
        start = end;
    }
    return lines;
}

std::string RawHttpServer::Request::target() const {
    const std::string line = requestLine();
    const size_t first = line.find(' ');
    const size_t last = line.rfind(' ');
    // For "GET /a?b=1 HTTP/1.0" the spaces are at 3 and 10, so 6 characters from 4 on: "/a?b=1".
    return line.substr(first + 1, last - first - 1);
}

RawHttpServer::RawHttpServer(Responder responder) : responder_(std::move(responder)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) {
        throw std::runtime_error("socket");
    }
    const int yes = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free one, which getsockname then reads back.
    address.sin_port = 0;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 64) != 0) {
        ::close(listener_);
        throw std::runtime_error("bind");
    }
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Started last, when the socket listens and the port is known.
    thread_ = std::thread([this] { Serve(); });
}

RawHttpServer::~RawHttpServer() {
    stopping_ = true;
    // An idle Serve sees the flag within its 50 ms poll. The listener may be closed only after the
    // join, because the thread still polls it.
    thread_.join();
    ::close(listener_);
}

std::vector<RawHttpServer::Request> RawHttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void RawHttpServer::SetPace(size_t chunkBytes, std::chrono::milliseconds pause) {
    std::lock_guard lock(mutex_);
    paceChunk_ = chunkBytes;
    pacePause_ = pause;
}

std::string RawHttpServer::Answer(const std::string& body, int status,
                                  const std::vector<std::string>& headers) {
    std::string answer = "HTTP/1.0 " + std::to_string(status) + " Status\r\n";
    for (const auto& line : headers) {
        answer += line + "\r\n";
    }
    // Answer("hi", 404) gives "HTTP/1.0 404 Status", then "Content-Length: 2", a blank line and
    // "hi".
    answer += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    return answer + body;
}

void RawHttpServer::Serve() {
    while (!stopping_) {
        pollfd watch{listener_, POLLIN, 0};
        if (::poll(&watch, 1, 50) <= 0) {
            continue;
        }
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0) {
            HandleConnection(client);
            ::close(client);
        }
    }
}

void RawHttpServer::HandleConnection(int client) {
    std::string data;
    char chunk[4096];
    size_t headEnd = std::string::npos;
    while (headEnd == std::string::npos) {
        const ssize_t got = ::recv(client, chunk, sizeof chunk, 0);
        if (got <= 0) {
            return;
        }
        data.append(chunk, static_cast<size_t>(got));
        // Searches all the data so far, as the blank line may be split between two reads.
        headEnd = data.find("\r\n\r\n");
    }
    Request request;
    request.head = data.substr(0, headEnd);
    const size_t wanted = ContentLength(request.head);
    // The last read may already have brought the start of the body.
    request.body = data.substr(headEnd + 4);
    while (request.body.size() < wanted) {
        const ssize_t got = ::recv(client, chunk, sizeof chunk, 0);
        if (got <= 0) {
            // A body cut short is still recorded and answered.
            break;
        }
        request.body.append(chunk, static_cast<size_t>(got));
    }
    {
        // The lock ends before the responder runs, so a responder may call requests() and finds
        // its own request there.
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
    }
    const std::string answer = responder_(request);
    if (answer.empty()) {
        // Reset rather than a clean close, as a failing network would.
        linger hard{1, 0};
        ::setsockopt(client, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        // Serve closes the socket next, and that close sends the reset.
        return;
    }
    SendAnswer(client, answer);
    ::shutdown(client, SHUT_WR);
    // Let the client read everything before the socket goes away.
    while (::recv(client, chunk, sizeof chunk, 0) > 0) {
    }
}

void RawHttpServer::SendAnswer(int client, const std::string& answer) {
    size_t chunkBytes = 0;
    std::chrono::milliseconds pause{0};
    {
        // Copied once per answer, so a new pace counts from the next answer and SetPace never
        // waits for a slow one.
        std::lock_guard lock(mutex_);
        chunkBytes = paceChunk_;
        pause = pacePause_;
    }
    if (chunkBytes == 0) {
        chunkBytes = answer.size();
    }
    size_t sent = 0;
    while (sent < answer.size()) {
        // 10 bytes in chunks of 4 go out as 4, 4 and 2.
        const size_t length = std::min(chunkBytes, answer.size() - sent);
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
        // that would end the test program.
        const ssize_t put = ::send(client, answer.data() + sent, length, MSG_NOSIGNAL);
        if (put <= 0) {
            return;  // the client has gone
        }
        sent += static_cast<size_t>(put);
        if (sent < answer.size() && pause.count() > 0) {
            // A trickle ends with the server, or when the client hangs up.
            for (auto waited = std::chrono::milliseconds{0}; waited < pause && !stopping_;
                 waited += std::chrono::milliseconds{10}) {
                // The poll is also the 10 ms sleep of each round.
                pollfd hangup{client, POLLRDHUP, 0};
                if (::poll(&hangup, 1, 10) > 0) {
                    return;
                }
            }
            if (stopping_) {
                return;
            }
        }
    }
}

}  // namespace kelvarin::testing
