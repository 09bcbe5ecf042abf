/*
 * Listens on one TCP address, takes at most one request from each accepted connection, answers it
 * in HTTP/1.0 and closes the connection. Bind opens the socket, Start launches the threads and
 * Stop, which the destructor also calls, ends them. One acceptor thread puts connections in a
 * queue guarded by a mutex; workers take them out, check the request in Serve, call the handler
 * and write its response through Answer. FormDecode and FormValue work on the query or body text
 * that a PageRequest carries undecoded.
 */
#include "cli/page_server.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "cli/request_head.h"

namespace kelvarin::cli {

namespace {

using SteadyClock = std::chrono::steady_clock;

std::string HostInUrl(const std::string& host) {
    return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

const char* StatusText(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 303:
            return "See Other";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 408:
            return "Request Timeout";
        case 409:
            return "Conflict";
        case 410:
            return "Gone";
        case 411:
            return "Length Required";
        case 413:
            return "Payload Too Large";
        case 414:
            return "URI Too Long";
        case 429:
            return "Too Many Requests";
        case 431:
            return "Request Header Fields Too Large";
        case 501:
            return "Not Implemented";
        case 503:
            return "Service Unavailable";
        case 505:
            return "HTTP Version Not Supported";
        default:
            return "Status";
    }
}

// Sends in as many pieces as the socket takes, with one deadline for them all, and gives up
// silently: the caller learns nothing of a failure and closes the connection either way.
void SendAll(int fd, const std::string& bytes, SteadyClock::time_point deadline) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
        if (left.count() <= 0) {
            return;
        }
        pollfd watched{fd, POLLOUT, 0};
        if (::poll(&watched, 1, static_cast<int>(left.count())) <= 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        // MSG_NOSIGNAL turns a write to a connection the client has closed into an error return;
        // without it SIGPIPE would by default end the process.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
                continue;
            }
            return;
        }
        sent += static_cast<std::size_t>(n);
    }
}

// The time to send starts afresh here, so a request that used up its reading deadline can still be
// told 408, and time spent in the handler does not shorten the sending.
void Answer(int fd, const PageResponse& response, bool headOnly) {
    std::string out =
        "HTTP/1.0 " + std::to_string(response.status) + " " + StatusText(response.status) + "\r\n";
    out += "Content-Type: " + response.contentType + "\r\n";
    out += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    out += "Cache-Control: no-store\r\n";
    out += "Connection: close\r\n";
    out += "X-Content-Type-Options: nosniff\r\n";
    out += "X-Frame-Options: DENY\r\n";
    out += "Referrer-Policy: same-origin\r\n";
    out +=
        "Content-Security-Policy: default-src 'none'; img-src 'self'; style-src "
        "'unsafe-inline'; form-action 'self'; frame-ancestors 'none'; base-uri 'none'\r\n";
    for (const auto& [name, value] : response.headers) {
        out += name + ": " + value + "\r\n";
    }
    out += "\r\n";
    if (!headOnly) {
        out += response.body;
    }
    SendAll(fd, out, SteadyClock::now() + std::chrono::seconds{PageServer::kDeadlineSeconds});
}

PageResponse Plain(int status, const std::string& text) {
    PageResponse response;
    response.status = status;
    response.contentType = "text/plain; charset=utf-8";
    response.body = text + "\n";
    return response;
}

// Reads until `want` bytes are in `buffer` or the head ends, within the deadline. False on a
// closed connection or the deadline.
enum class Read { kMore, kClosed, kLate };
// Does one poll and at most one recv. kMore means only that the caller should look again: after an
// interrupted call nothing was added. most has to be above zero, since a recv of no bytes returns
// 0 and would be taken for a closed connection.
Read ReadSome(int fd, std::string& buffer, std::size_t most, SteadyClock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
    if (left.count() <= 0) {
        return Read::kLate;
    }
    pollfd watched{fd, POLLIN, 0};
    const int ready = ::poll(&watched, 1, static_cast<int>(left.count()));
    if (ready == 0) {
        return Read::kLate;
    }
    if (ready < 0) {
        return errno == EINTR ? Read::kMore : Read::kClosed;
    }
    char chunk[4096];
    const ssize_t n = ::recv(fd, chunk, std::min(sizeof chunk, most), 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
        return Read::kMore;
    }
    if (n <= 0) {
        return Read::kClosed;
    }
    buffer.append(chunk, static_cast<std::size_t>(n));
    return Read::kMore;
}

// The refusal of a head that RequestHead found wrong.
PageResponse RefusalOf(RequestHead::State state) {
    // The sizes in these texts are written out by hand and have to change with kMostHeadBytes and
    // kMostHeadLines; the codes match those of StatusOf.
    switch (state) {
        case RequestHead::State::kLineTooLong:
            return Plain(414, "the request line is longer than 16 KiB");
        case RequestHead::State::kTooLarge:
            return Plain(431, "the request's head is larger than 16 KiB");
        case RequestHead::State::kTooManyLines:
            return Plain(431, "the request has more than 100 header lines");
        case RequestHead::State::kWrongVersion:
            return Plain(505, "only HTTP/1.0 and HTTP/1.1 are spoken here");
        case RequestHead::State::kIncomplete:
        case RequestHead::State::kWhole:
        case RequestHead::State::kMalformed:
            break;
    }
    return Plain(400, "not an HTTP request");
}

// Reads and answers one request on fd.
void Serve(int fd, const PageServer::Handler& handler) {
    // One deadline covers head and body together, so a client that sends a byte now and then
    // cannot restart the clock and hold a worker.
    const auto deadline = SteadyClock::now() + std::chrono::seconds{PageServer::kDeadlineSeconds};
    RequestHead head(HeadLimits{PageServer::kMostHeadBytes, PageServer::kMostHeadLines, true});
    std::string buffer;
    while (head.state() == RequestHead::State::kIncomplete) {
        // Only the bytes added by this read go to head; passing the whole buffer again would count
        // the old ones twice.
        const std::size_t before = buffer.size();
        const Read read = ReadSome(fd, buffer, PageServer::kMostHeadBytes, deadline);
        if (read == Read::kLate) {
            Answer(fd, Plain(408, "the request did not arrive in time"), false);
            return;
        }
        if (read == Read::kClosed) {
            return;
        }
        head.Add(std::string_view(buffer).substr(before));
    }
    if (head.state() != RequestHead::State::kWhole) {
        Answer(fd, RefusalOf(head.state()), false);
        return;
    }
    std::string body = buffer.substr(head.headBytes());

    PageRequest request;
    request.method = head.method();
    request.path = head.path();
    request.query = head.query();
    request.headers = head.headers();
    if (request.headers.count("transfer-encoding") != 0) {
        Answer(fd, Plain(501, "only bodies of a given Content-Length are taken"), false);
        return;
    }
    std::size_t length = 0;
    if (const auto given = request.headers.find("content-length"); given != request.headers.end()) {
        const std::string& text = given->second;
        // Twelve digits at most keep stoull from throwing out_of_range, and the digits-only test
        // keeps out signs and blanks that stoull would accept.
        if (text.empty() || text.size() > 12 ||
            text.find_first_not_of("0123456789") != std::string::npos) {
            Answer(fd, Plain(400, "a bad Content-Length"), false);
            return;
        }
        length = static_cast<std::size_t>(std::stoull(text));
    } else if (request.method == "POST") {
        Answer(fd, Plain(411, "a POST needs its Content-Length"), false);
        return;
    }
    if (length > PageServer::kMostBodyBytes) {
        Answer(fd, Plain(413, "the request's body is larger than 8 KiB"), false);
        return;
    }
    while (body.size() < length) {
        const Read read = ReadSome(fd, body, length - body.size(), deadline);
        if (read == Read::kLate) {
            Answer(fd, Plain(408, "the request did not arrive in time"), false);
            return;
        }
        if (read == Read::kClosed) {
            return;
        }
    }
    // Drops what came past the stated length. The loop above has made body at least that long, so
    // this never pads it.
    body.resize(length);
    request.body = std::move(body);
    const bool headOnly = request.method == "HEAD";
    if (headOnly) {
        request.method = "GET";
    }
    // Runs on a worker thread, and two workers may be in the handler at once, so it has to guard
    // whatever state it shares. An exception must not leave it: one that escapes a thread's
    // function ends the program.
    Answer(fd, handler(request), headOnly);
}

}  // namespace

// A '%' without two hex digits after it stays as it is and raises no error: "a%2Bb+c" gives "a+b
// c", and "5%" stays "5%".
std::string FormDecode(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// Splits on '&' and the first '=' before decoding, so an encoded "%26" or "%3D" stays part of its
// value. The first pair with the name wins. For "b" in "a=1&b=2" the first pair ends at 3, start
// moves to 4, and "b=2" yields "2". A name without '=' gives the same empty string as an absent
// one.
std::string FormValue(const std::string& form, const std::string& name) {
    std::size_t start = 0;
    while (start <= form.size()) {
        std::size_t end = form.find('&', start);
        if (end == std::string::npos) {
            end = form.size();
        }
        const std::string pair = form.substr(start, end - start);
        const std::size_t equals = pair.find('=');
        if (FormDecode(pair.substr(0, equals)) == name) {
            return equals == std::string::npos ? "" : FormDecode(pair.substr(equals + 1));
        }
        start = end + 1;
    }
    return {};
}

// What the threads share. They hold a reference to it, so it has to stay at one address until Stop
// has joined them. Fields they read without the mutex are set before they start.
struct PageServer::Parts {
    int listenFd = -1;
    // A pipe: the acceptor polls the read end [0], and Stop writes to [1] to end a poll that has
    // no timeout.
    std::array<int, 2> wake{-1, -1};
    std::string host;
    int port = 0;
    Handler handler;
    std::thread acceptor;
    std::vector<std::thread> workers;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<int> waiting;  // by mutex
    bool ending = false;      // by mutex
    // Not guarded by the mutex, so calls of Start and Stop must not overlap.
    bool started = false;
};

PageServer::PageServer(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}

PageServer::~PageServer() {
    // The threads have to be gone before the descriptors close, or the acceptor could poll a
    // number that the system has already given to another file.
    Stop();
    if (parts_->listenFd >= 0) {
        ::close(parts_->listenFd);
    }
    for (const int fd : parts_->wake) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

std::unique_ptr<PageServer> PageServer::Bind(const ListenAddress& address, std::string& error) {
    const auto fail = [&](const std::string& why) {
        error = "cannot serve the answer page on " + HostInUrl(address.host) + ":" +
                std::to_string(address.port) + ": " + why;
        return nullptr;
    };
    addrinfo hints{};
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(address.host.c_str(), std::to_string(address.port).c_str(), &hints, &found) !=
            0 ||
        found == nullptr) {
        return fail("not a numeric address");
    }
    const int fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        ::freeaddrinfo(found);
        return fail(std::strerror(errno));
    }
    int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(fd, found->ai_addr, found->ai_addrlen) != 0 || ::listen(fd, 16) != 0) {
        // Saved first, because the two clean-up calls may change errno.
        const int why = errno;
        ::freeaddrinfo(found);
        ::close(fd);
        return fail(std::strerror(why));
    }
    ::freeaddrinfo(found);
    // With port 0 the system picks the port; asking the socket gives Url the real one.
    sockaddr_storage bound{};
    socklen_t size = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size);
    auto parts = std::make_unique<Parts>();
    parts->listenFd = fd;
    parts->host = address.host;
    parts->port = bound.ss_family == AF_INET6
                      ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                      : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    if (::pipe2(parts->wake.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        return fail(std::strerror(errno));
    }
    return std::unique_ptr<PageServer>(new PageServer(std::move(parts)));
}

void PageServer::Start(Handler handler) {
    Parts& parts = *parts_;
    if (parts.started) {
        return;
    }
    parts.started = true;
    parts.handler = std::move(handler);
    for (std::size_t i = 0; i < kWorkers; ++i) {
        parts.workers.emplace_back([&parts] {
            for (;;) {
                int fd = -1;
                {
                    std::unique_lock lock(parts.mutex);
                    parts.changed.wait(lock,
                                       [&] { return parts.ending || !parts.waiting.empty(); });
                    // An empty queue here means ending is set. Connections still queued at that
                    // time are served first, so Stop leaves none without its turn.
                    if (parts.waiting.empty()) {
                        return;
                    }
                    fd = parts.waiting.front();
                    parts.waiting.pop_front();
                }
                Serve(fd, parts.handler);
                ::close(fd);
            }
        });
    }
    parts.acceptor = std::thread([&parts] {
        std::array<pollfd, 2> watched{pollfd{parts.listenFd, POLLIN, 0},
                                      pollfd{parts.wake[0], POLLIN, 0}};
        for (;;) {
            if (::poll(watched.data(), watched.size(), -1) < 0 && errno != EINTR) {
                return;
            }
            // Looked at before the listening socket, so a steady stream of clients cannot put off
            // Stop.
            if (watched[1].revents != 0) {
                return;
            }
            if (watched[0].revents == 0) {
                continue;
            }
            const int fd = ::accept4(parts.listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                // Out of descriptors, the pending client stays in the kernel's queue and poll
                // returns at once; the pause keeps this loop from spinning until some are closed.
                if (errno == EMFILE || errno == ENFILE) {
                    std::this_thread::sleep_for(std::chrono::milliseconds{100});
                }
                continue;
            }
            std::unique_lock lock(parts.mutex);
            // Counts the queued connections alone: with both workers busy and eight waiting, the
            // eleventh gets the 503.
            if (parts.waiting.size() >= kMostWaiting) {
                lock.unlock();
                Answer(fd, Plain(503, "busy: try again in a moment"), false);
                ::close(fd);
                continue;
            }
            parts.waiting.push_back(fd);
            parts.changed.notify_one();
        }
    });
}

// Returns once the queue is empty and the workers have finished their last request. The handler
// must not call it, as a worker would then join itself. Clearing started makes the destructor's
// call after an explicit Stop do nothing.
void PageServer::Stop() {
    Parts& parts = *parts_;
    if (!parts.started) {
        return;
    }
    parts.started = false;
    (void)!::write(parts.wake[1], "x", 1);
    // Joined first, so that nothing is queued after the workers are told to end.
    parts.acceptor.join();
    {
        // Set under the mutex, or a worker between testing the condition and going to sleep could
        // miss the notification and wait for good.
        std::lock_guard lock(parts.mutex);
        parts.ending = true;
    }
    parts.changed.notify_all();
    for (std::thread& worker : parts.workers) {
        worker.join();
    }
    parts.workers.clear();
}

std::string PageServer::Url() const {
    return "http://" + HostInUrl(parts_->host) + ":" + std::to_string(parts_->port);
}

}  // namespace kelvarin::cli
