#include "cli/metrics_server.h"

#include <httplib.h>
#include <netdb.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "cli/metrics_text.h"

namespace kelvarin::cli {

namespace {

// The server's connections: a fixed set of workers and a bounded queue. A full queue holds
// the listener back (further clients wait in the socket's backlog) instead of growing.
class BoundedTaskQueue final : public httplib::TaskQueue {
public:
    BoundedTaskQueue(std::size_t workers, std::size_t mostWaiting) : mostWaiting_(mostWaiting) {
        for (std::size_t i = 0; i < workers; ++i) {
            threads_.emplace_back([this] { Work(); });
        }
    }
    ~BoundedTaskQueue() override { shutdown(); }

    void enqueue(std::function<void()> task) override {
        std::unique_lock lock(mutex_);
        roomOrEnd_.wait(lock, [this] { return ending_ || tasks_.size() < mostWaiting_; });
        if (ending_) {
            return;
        }
        tasks_.push_back(std::move(task));
        taskOrEnd_.notify_one();
    }

    void shutdown() override {
        {
            std::lock_guard lock(mutex_);
            if (ending_ && threads_.empty()) {
                return;
            }
            ending_ = true;
        }
        taskOrEnd_.notify_all();
        roomOrEnd_.notify_all();
        for (std::thread& thread : threads_) {
            thread.join();
        }
        threads_.clear();
    }

private:
    void Work() {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(mutex_);
                taskOrEnd_.wait(lock, [this] { return ending_ || !tasks_.empty(); });
                // The tasks left at the end are served, as each holds a socket to close.
                if (tasks_.empty()) {
                    return;
                }
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            roomOrEnd_.notify_one();
            task();
        }
    }

    const std::size_t mostWaiting_;
    std::mutex mutex_;
    std::condition_variable taskOrEnd_;
    std::condition_variable roomOrEnd_;
    std::deque<std::function<void()>> tasks_;
    bool ending_ = false;
    std::vector<std::thread> threads_;
};

// The library's default also sets SO_REUSEPORT, which would let a second program share a
// port in use instead of being told so.
void ListenerOptions(socket_t socket) {
    int yes = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

std::string HostInUrl(const std::string& host) {
    return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

}  // namespace

struct MetricsServer::Parts {
    httplib::Server server;
    std::string host;
    int port = 0;
    std::thread listener;
    std::atomic<bool> listenerEnded{false};
    bool started = false;
};

MetricsServer::MetricsServer(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}

MetricsServer::~MetricsServer() {
    Stop();
}

std::unique_ptr<MetricsServer> MetricsServer::Bind(const ListenAddress& address,
                                                   std::uint32_t account,
                                                   const EngineCounters& counters,
                                                   std::string& error) {
    auto parts = std::make_unique<Parts>();
    httplib::Server& server = parts->server;
    server.new_task_queue = [] { return new BoundedTaskQueue(kWorkers, kMostWaiting); };
    server.set_socket_options(ListenerOptions);
    server.set_read_timeout(5, 0);
    server.set_write_timeout(5, 0);
    server.set_keep_alive_timeout(2);
    server.set_keep_alive_max_count(10);
    server.set_payload_max_length(1024);
    server.set_pre_routing_handler(
        [](const httplib::Request& request, httplib::Response& response) {
            if (request.method == "GET" || request.method == "HEAD") {
                return httplib::Server::HandlerResponse::Unhandled;
            }
            response.status = 405;
            response.set_header("Allow", "GET, HEAD");
            response.set_content("only GET is answered here\n", "text/plain; charset=utf-8");
            return httplib::Server::HandlerResponse::Handled;
        });
    const EngineCounters* source = &counters;
    server.Get("/metrics", [source, account](const httplib::Request&, httplib::Response& response) {
        const EngineFigures figures = source->Read();
        response.set_content(MetricsText(account, figures, source->clock().Now()),
                             "text/plain; version=0.0.4; charset=utf-8");
    });
    server.Get("/healthz", [source](const httplib::Request&, httplib::Response& response) {
        const Health health = HealthOf(source->Read(), source->clock().Now());
        response.status = health.status;
        response.set_content(health.reason + "\n", "text/plain; charset=utf-8");
    });

    // Numeric only: the address is bound as given, never looked up.
    const int flags = AI_NUMERICHOST | AI_PASSIVE;
    errno = 0;
    int port = address.port;
    bool bound = false;
    if (address.port == 0) {
        port = server.bind_to_any_port(address.host, flags);
        bound = port > 0;
    } else {
        bound = server.bind_to_port(address.host, address.port, flags);
    }
    if (!bound) {
        const int why = errno;
        error = "cannot serve metrics on " + HostInUrl(address.host) + ":" +
                std::to_string(address.port) + ": " +
                (why != 0 ? std::strerror(why) : "the address cannot be bound");
        return nullptr;
    }
    parts->host = address.host;
    parts->port = port;
    return std::unique_ptr<MetricsServer>(new MetricsServer(std::move(parts)));
}

void MetricsServer::Start() {
    if (parts_->started) {
        return;
    }
    parts_->started = true;
    parts_->listener = std::thread([this] {
        parts_->server.listen_after_bind();
        parts_->listenerEnded = true;
    });
}

void MetricsServer::Stop() {
    if (!parts_ || !parts_->started) {
        return;
    }
    parts_->started = false;
    // The listener may not have reached its loop yet, and a stop before then would be lost.
    while (!parts_->server.is_running() && !parts_->listenerEnded) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    parts_->server.stop();
    parts_->listener.join();
}

std::string MetricsServer::Url() const {
    return "http://" + HostInUrl(parts_->host) + ":" + std::to_string(parts_->port);
}

std::uint16_t MetricsServer::Port() const {
    return static_cast<std::uint16_t>(parts_->port);
}

}  // namespace kelvarin::cli
