#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "cli/cli_options.h"
#include "cli/request_head.h"
#include "engine/engine_counters.h"

namespace kelvarin::cli {

// Serves /metrics (MetricsText) and /healthz (HealthOf) for one account over HTTP, reading
// the engine's counters. GET and HEAD only, one request per connection. One thread reads
// every connection at once, so that no client, however slow, holds another one's answer;
// the server's cost stays bounded however many clients call and whatever they send.
class MetricsServer {
public:
    // What the clients may cost.
    struct Limits {
        // A request's head must arrive whole within this time of its connection being
        // taken, however slowly it trickles in (408 otherwise) ...
        std::chrono::milliseconds headDeadline{5000};
        // ... and within these bounds (414 for a request line past them, 431 for a head).
        HeadLimits head;
        // Connections kept at once. A new one beyond them ends the oldest connection whose
        // head is not whole yet (or whose answer has gone out), so that a probe always gets
        // in, whoever else is connected.
        std::size_t connections = 32;
    };

    // Binds the address, reusing no port another socket listens on, and starts nothing; on
    // failure returns null and says why in error.
    static std::unique_ptr<MetricsServer> Bind(const ListenAddress& address, std::uint32_t account,
                                               const EngineCounters& counters, std::string& error,
                                               const Limits& limits);
    static std::unique_ptr<MetricsServer> Bind(const ListenAddress& address, std::uint32_t account,
                                               const EngineCounters& counters, std::string& error) {
        return Bind(address, account, counters, error, Limits{});
    }
    ~MetricsServer();
    MetricsServer(const MetricsServer&) = delete;
    MetricsServer& operator=(const MetricsServer&) = delete;

    // Serves on a thread of its own. Make the program's stop signal watcher first, so that
    // it leaves the signals to it.
    void Start();
    // Ends serving at once, whatever the connections do: drops them, stops listening and
    // ends the thread. Also done by the destructor.
    void Stop();

    // "http://127.0.0.1:9347", with the port bound.
    std::string Url() const;
    // The port bound: the one asked for, or the one chosen for port 0.
    std::uint16_t Port() const;

private:
    struct Parts;
    explicit MetricsServer(std::unique_ptr<Parts> parts);

    std::unique_ptr<Parts> parts_;
};

}  // namespace kelvarin::cli
