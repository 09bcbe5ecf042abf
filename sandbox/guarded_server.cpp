/*
 * Serves HTTP connections from a pool of threads that grows on demand, and reads the head of each
 * request under a time and size limit before the library parses it. The constructor gives the
 * library its pool, whose workers then run process_and_close_socket for one connection at a time.
 * That method keeps one stream for the whole connection, because bytes read beyond a head belong
 * to the body or to the next request. For each request, ReadHead fills the buffer and
 * process_request then drains it before it turns to the socket.
 */
#include "guarded_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kelvarin::sandbox {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kIoTimeoutMs = 2000;  // one read or write of a body or an answer

// Starts a worker whenever a job finds none idle, up to a limit; workers stay until shutdown.
// A quiet server so keeps a handful of threads, a busy one as many as it has needed.
class GrowingPool : public httplib::TaskQueue {
public:
    explicit GrowingPool(size_t limit) : limit_(limit) {}

    void enqueue(std::function<void()> job) override {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        // Idle workers are compared with waiting jobs, not with zero, because a worker that was
        // woken counts as idle until it gets the lock back. With one such worker and two jobs
        // queued, 1 < 2 starts a second thread.
        if (idle_ < jobs_.size() && workers_.size() < limit_) {
            // The new thread needs no wake-up: it gets the lock once enqueue returns and finds the
            // job in its first check.
            workers_.emplace_back([this] { Work(); });
        } else {
            wake_.notify_one();
        }
    }

    // Jobs already queued are still run, as a worker leaves only when the queue is empty. The flag
    // is set under the lock so that no worker misses it between its check and its sleep, and the
    // joins happen without the lock because workers need it to finish.
    void shutdown() override {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread& worker : workers_) {
            worker.join();
        }
    }

private:
    void Work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            ++idle_;
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            --idle_;
            if (jobs_.empty()) {
                return;  // stopping, and nothing left to do
            }
            std::function<void()> job = std::move(jobs_.front());
            jobs_.pop_front();
            // The job runs without the lock, so that others can queue and take jobs meanwhile.
            lock.unlock();
            job();
            lock.lock();
        }
    }

    const size_t limit_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> workers_;  // only grows; joined at shutdown
    size_t idle_ = 0;
    bool stopping_ = false;
};

// An address of another family gives an empty ip and leaves port unchanged.
void AddressOf(const sockaddr_storage& address, std::string& ip, int& port) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        port = ntohs(v4.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        port = ntohs(v6.sin6_port);
    }
    ip = text;
}

// True also when poll reports an error or a hang-up; the recv or send that follows then brings it
// to light. False means that the time ran out or poll failed.
bool WaitFor(int fd, short events, int milliseconds) {
    pollfd ready{fd, events, 0};
    int result = 0;
    do {
        result = ::poll(&ready, 1, milliseconds);
    } while (result < 0 && errno == EINTR);
    return result > 0;
}

// A connection whose head has been read ahead: the library reads that first, then the socket.
class HeadFirstStream : public httplib::Stream {
public:
    explicit HeadFirstStream(int fd) : fd_(fd) {}

    enum class Head { Whole, Closed, TooSlow, TooLarge };

    // Reads until the buffered bytes hold a whole head (request line and headers), or the
    // server stops.
    Head ReadHead(const ConnectionLimits& limits, const std::function<bool()>& stopping) {
        // Drops what the library has read and keeps the rest: of 500 bytes with 300 read, 200
        // remain and may already hold the next head.
        buffer_.erase(0, offset_);
        offset_ = 0;
        const Clock::time_point deadline = Clock::now() + limits.headerDeadline;
        for (;;) {
            // Tested before any read, so a head that is already buffered needs no waiting. It also
            // comes before the size test, so body bytes that arrived with a whole head do not
            // count against the limit.
            if (buffer_.find("\r\n\r\n") != std::string::npos ||
                buffer_.find("\n\n") != std::string::npos) {
                return Head::Whole;
            }
            if (buffer_.size() >= limits.headerBytes) {
                return Head::TooLarge;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0 || stopping()) {
                return Head::TooSlow;
            }
            // In slices, so that a stopping server does not wait out every deadline.
            if (!WaitFor(fd_, POLLIN, static_cast<int>(std::min<int64_t>(left.count(), 200)))) {
                continue;
            }
            char chunk[4096];
            const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
            // Zero means that the peer closed its side, a negative value that the read failed;
            // either way the caller sends no answer.
            if (got <= 0) {
                return Head::Closed;
            }
            buffer_.append(chunk, static_cast<size_t>(got));
        }
    }
    bool HasBytes() const { return offset_ < buffer_.size(); }

    bool is_readable() const override { return HasBytes() || WaitFor(fd_, POLLIN, kIoTimeoutMs); }
    bool is_writable() const override { return WaitFor(fd_, POLLOUT, kIoTimeoutMs); }
    // Hands out buffered bytes alone, even if fewer than asked for, rather than wait on the socket
    // with data in hand. Afterwards 0 marks the end of the stream, and -1 a timeout or an error.
    ssize_t read(char* ptr, size_t size) override {
        if (HasBytes()) {
            const size_t n = std::min(size, buffer_.size() - offset_);
            buffer_.copy(ptr, n, offset_);
            offset_ += n;
            return static_cast<ssize_t>(n);
        }
        if (!is_readable()) {
            return -1;
        }
        return ::recv(fd_, ptr, size, 0);
    }
    ssize_t write(const char* ptr, size_t size) override {
        if (!is_writable()) {
            return -1;
        }
        // Without MSG_NOSIGNAL, writing to a connection closed by the peer would raise SIGPIPE,
        // which by default ends the process.
        return ::send(fd_, ptr, size, MSG_NOSIGNAL);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage address{};
        socklen_t size = sizeof address;
        if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
            AddressOf(address, ip, port);
        }
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage address{};
        socklen_t size = sizeof address;
        if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
            AddressOf(address, ip, port);
        }
    }
    socket_t socket() const override { return fd_; }

private:
    // Borrowed: the stream does not close it, process_and_close_socket does.
    const int fd_;
    std::string buffer_;
    size_t offset_ = 0;  // bytes of buffer_ the library has read
};

// Written by hand because without a whole head there is no request for the library to answer.
void Refuse(HeadFirstStream& stream, const char* statusLine) {
    std::string answer = std::string("HTTP/1.1 ") + statusLine +
                         "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    stream.write(answer.data(), answer.size());
}

}  // namespace

GuardedServer::GuardedServer(ConnectionLimits limits) : limits_(limits) {
    // The limit is captured by value, so the factory does not refer back to this object. The
    // library owns the pool it gets.
    new_task_queue = [limit = limits_.maxWorkers] { return new GrowingPool(limit); };
}

// A worker stays with its connection until it ends, so maxWorkers also bounds the connections
// served at once. Returns true if at least one request was served.
bool GuardedServer::process_and_close_socket(socket_t sock) {
    HeadFirstStream stream(sock);
    bool served = false;
    const auto stopping = [this] { return svr_sock_ == INVALID_SOCKET; };
    for (size_t left = keep_alive_max_count_; left > 0 && !stopping(); --left) {
        const HeadFirstStream::Head head = stream.ReadHead(limits_, stopping);
        // A connection that ran out of time without sending a byte is merely idle and is closed
        // without an answer; 408 goes out only after part of a head has arrived.
        if (head == HeadFirstStream::Head::TooLarge) {
            Refuse(stream, "431 Request Header Fields Too Large");
        } else if (head == HeadFirstStream::Head::TooSlow && stream.HasBytes()) {
            Refuse(stream, "408 Request Timeout");
        }
        if (head != HeadFirstStream::Head::Whole) {
            break;
        }
        bool closed = false;
        // The call has to stand left of the ||, or it would be skipped once served is true. In the
        // last permitted round left is 1, which tells the library to close the connection after
        // this answer.
        served = process_request(stream, left == 1, closed, nullptr) || served;
        if (closed) {
            break;
        }
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return served;
}

}  // namespace kelvarin::sandbox
