#include "cli/metrics_server.h"

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <thread>
#include <vector>

#include "cli/metrics_answer.h"

namespace kelvarin::cli {

namespace {

using SteadyClock = std::chrono::steady_clock;

// An answer is a few kilobytes, which the socket's buffer takes at once; a client that reads
// none of it is dropped after this long.
constexpr std::chrono::milliseconds kAnswerDeadline{5000};
// After its answer a connection is read (and what comes thrown away) until the client hangs
// up, for at most this long and this much: closed at once, a socket with unread bytes would
// reset the connection and could take the answer with it.
constexpr std::chrono::milliseconds kLingerTime{1000};
constexpr std::size_t kMostLingerBytes = 64 * 1024;
constexpr std::size_t kReadPiece = 4096;
constexpr int kBacklog = 64;

std::string HostInUrl(const std::string& host) {
    return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

void CloseDescriptor(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

struct Connection {
    enum class Stage { kReading, kWriting, kLingering };

    Connection(int socket, std::uint64_t order, SteadyClock::time_point headDeadline,
               const HeadLimits& limits)
        : fd(socket), serial(order), deadline(headDeadline), head(limits) {}
    ~Connection() { CloseDescriptor(fd); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    int fd;
    std::uint64_t serial;  // in the order the connections were taken
    SteadyClock::time_point deadline;
    Stage stage = Stage::kReading;
    RequestHead head;
    bool heard = false;  // some bytes of a head came
    std::string answer;
    std::size_t sent = 0;
    std::size_t lingered = 0;
};

using Connections = std::vector<std::unique_ptr<Connection>>;

// The connection to end for a new one: the oldest that has had its answer, else the oldest
// whose head is still coming, else the oldest of all.
Connections::iterator Victim(Connections& connections) {
    const auto rank = [](const Connection& c) {
        switch (c.stage) {
            case Connection::Stage::kLingering:
                return 0;
            case Connection::Stage::kReading:
                return 1;
            case Connection::Stage::kWriting:
                break;
        }
        return 2;
    };
    return std::min_element(
        connections.begin(), connections.end(), [&](const auto& a, const auto& b) {
            return std::pair(rank(*a), a->serial) < std::pair(rank(*b), b->serial);
        });
}

}  // namespace

struct MetricsServer::Parts {
    ~Parts() {
        CloseDescriptor(listener);
        CloseDescriptor(wake);
    }

    void Serve();
    void Accept(Connections& connections, SteadyClock::time_point now);
    void Read(Connection& connection, SteadyClock::time_point now);
    void Write(Connection& connection, SteadyClock::time_point now);
    void Linger(Connection& connection);
    void Expire(Connection& connection, SteadyClock::time_point now);
    void Answer(Connection& connection, std::string answer, SteadyClock::time_point now);

    int listener = -1;
    int wake = -1;  // an eventfd that Stop writes to
    std::string host;
    int port = 0;
    std::uint32_t account = 0;
    const EngineCounters* counters = nullptr;
    Limits limits;
    std::uint64_t serial = 0;
    std::thread thread;
};

void MetricsServer::Parts::Serve() {
    Connections connections;
    std::vector<pollfd> ready;
    for (;;) {
        ready.clear();
        ready.push_back({wake, POLLIN, 0});
        ready.push_back({listener, POLLIN, 0});
        int timeout = -1;  // nothing to wait for: sleep until a client or the stop comes
        const SteadyClock::time_point before = SteadyClock::now();
        for (const auto& connection : connections) {
            const auto events = static_cast<short>(
                connection->stage == Connection::Stage::kWriting ? POLLOUT : POLLIN);
            ready.push_back({connection->fd, events, 0});
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(connection->deadline - before);
            const int wait = static_cast<int>(std::max<std::int64_t>(left.count(), 0));
            timeout = timeout < 0 ? wait : std::min(timeout, wait);
        }
        if (::poll(ready.data(), ready.size(), timeout) < 0 && errno != EINTR) {
            break;
        }
        if (ready[0].revents != 0) {
            break;  // stopped
        }
        const SteadyClock::time_point now = SteadyClock::now();
        for (std::size_t i = 0; i < connections.size(); ++i) {
            Connection& connection = *connections[i];
            if (ready[i + 2].revents != 0) {
                switch (connection.stage) {
                    case Connection::Stage::kReading:
                        Read(connection, now);
                        break;
                    case Connection::Stage::kWriting:
                        Write(connection, now);
                        break;
                    case Connection::Stage::kLingering:
                        Linger(connection);
                        break;
                }
            }
            if (connection.fd >= 0 && now >= connection.deadline) {
                Expire(connection, now);
            }
        }
        std::erase_if(connections, [](const auto& c) { return c->fd < 0; });
        if ((ready[1].revents & POLLIN) != 0) {
            Accept(connections, now);
        }
    }
}

void MetricsServer::Parts::Accept(Connections& connections, SteadyClock::time_point now) {
    // A burst of connections is taken a bounded number at a time, so that the ones already
    // held are served in between.
    const std::size_t most = std::max<std::size_t>(limits.connections, 1);
    for (std::size_t taken = 0; taken < most; ++taken) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            return;
        }
        if (connections.size() >= most) {
            connections.erase(Victim(connections));
        }
        connections.push_back(
            std::make_unique<Connection>(fd, serial++, now + limits.headDeadline, limits.head));
    }
}

void MetricsServer::Parts::Read(Connection& connection, SteadyClock::time_point now) {
    char piece[kReadPiece];
    // The head is bounded, so this ends after a few pieces.
    while (connection.stage == Connection::Stage::kReading) {
        const ssize_t got = ::recv(connection.fd, piece, sizeof piece, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        }
        if (got <= 0) {
            CloseDescriptor(connection.fd);  // the client left before its head was whole
            return;
        }
        connection.heard = true;
        const RequestHead::State state =
            connection.head.Add(std::string_view(piece, static_cast<std::size_t>(got)));
        if (state == RequestHead::State::kWhole) {
            Answer(connection, AnswerTo(connection.head, account, *counters), now);
        } else if (state != RequestHead::State::kIncomplete) {
            Answer(connection, Refusal(StatusOf(state), limits.head, limits.headDeadline), now);
        }
    }
}

void MetricsServer::Parts::Answer(Connection& connection, std::string answer,
                                  SteadyClock::time_point now) {
    connection.answer = std::move(answer);
    connection.stage = Connection::Stage::kWriting;
    connection.deadline = now + kAnswerDeadline;
    Write(connection, now);
}

void MetricsServer::Parts::Write(Connection& connection, SteadyClock::time_point now) {
    while (connection.sent < connection.answer.size()) {
        const ssize_t put =
            ::send(connection.fd, connection.answer.data() + connection.sent,
                   connection.answer.size() - connection.sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        }
        if (put <= 0) {
            CloseDescriptor(connection.fd);
            return;
        }
        connection.sent += static_cast<std::size_t>(put);
    }
    ::shutdown(connection.fd, SHUT_WR);
    connection.answer = std::string();
    connection.stage = Connection::Stage::kLingering;
    connection.deadline = now + kLingerTime;
}

void MetricsServer::Parts::Linger(Connection& connection) {
    char piece[kReadPiece];
    while (connection.lingered < kMostLingerBytes) {
        const ssize_t got =
            ::recv(connection.fd, piece,
                   std::min(sizeof piece, kMostLingerBytes - connection.lingered), 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        }
        if (got <= 0) {
            break;  // the client has hung up
        }
        connection.lingered += static_cast<std::size_t>(got);
    }
    CloseDescriptor(connection.fd);
}

void MetricsServer::Parts::Expire(Connection& connection, SteadyClock::time_point now) {
    if (connection.stage == Connection::Stage::kReading && connection.heard) {
        // A head begun but not finished in time is told so; a client that said nothing is
        // simply dropped.
        Answer(connection, Refusal(408, limits.head, limits.headDeadline), now);
        return;
    }
    CloseDescriptor(connection.fd);
}

MetricsServer::MetricsServer(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}

MetricsServer::~MetricsServer() {
    Stop();
}

std::unique_ptr<MetricsServer> MetricsServer::Bind(const ListenAddress& address,
                                                   std::uint32_t account,
                                                   const EngineCounters& counters,
                                                   std::string& error, const Limits& limits) {
    auto parts = std::make_unique<Parts>();
    parts->account = account;
    parts->counters = &counters;
    parts->limits = limits;
    const auto refuse = [&](int why) {
        error = "cannot serve metrics on " + HostInUrl(address.host) + ":" +
                std::to_string(address.port) + ": " +
                (why != 0 ? std::strerror(why) : "the address cannot be bound");
        return nullptr;
    };

    // Numeric only: the address is bound as given, never looked up.
    addrinfo hints{};
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(address.host.c_str(), std::to_string(address.port).c_str(), &hints, &found) !=
            0 ||
        found == nullptr) {
        return refuse(0);
    }
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owned(found, ::freeaddrinfo);
    parts->listener =
        ::socket(found->ai_family, found->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (parts->listener < 0) {
        return refuse(errno);
    }
    // Not SO_REUSEPORT, which would let a second program share a port in use instead of
    // being told so.
    const int yes = 1;
    ::setsockopt(parts->listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(parts->listener, found->ai_addr, found->ai_addrlen) != 0 ||
        ::listen(parts->listener, kBacklog) != 0) {
        return refuse(errno);
    }
    sockaddr_storage bound{};
    socklen_t size = sizeof bound;
    if (::getsockname(parts->listener, reinterpret_cast<sockaddr*>(&bound), &size) != 0) {
        return refuse(errno);
    }
    parts->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (parts->wake < 0) {
        return refuse(errno);
    }
    parts->host = address.host;
    parts->port =
        ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6&>(bound).sin6_port
                                          : reinterpret_cast<const sockaddr_in&>(bound).sin_port);
    return std::unique_ptr<MetricsServer>(new MetricsServer(std::move(parts)));
}

void MetricsServer::Start() {
    if (!parts_ || parts_->thread.joinable() || parts_->listener < 0) {
        return;
    }
    parts_->thread = std::thread([parts = parts_.get()] { parts->Serve(); });
}

void MetricsServer::Stop() {
    if (!parts_) {
        return;
    }
    if (parts_->thread.joinable()) {
        const std::uint64_t one = 1;
        while (::write(parts_->wake, &one, sizeof one) < 0 && errno == EINTR) {
        }
        parts_->thread.join();
    }
    // Stopped for good: later clients are refused instead of waiting in the backlog.
    CloseDescriptor(parts_->listener);
}

std::string MetricsServer::Url() const {
    return "http://" + HostInUrl(parts_->host) + ":" + std::to_string(parts_->port);
}

std::uint16_t MetricsServer::Port() const {
    return static_cast<std::uint16_t>(parts_->port);
}

}  // namespace kelvarin::cli
