#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "cli/cli_options.h"
#include "engine/engine_counters.h"

namespace kelvarin::cli {

// Serves /metrics (MetricsText) and /healthz (HealthOf) for one account over HTTP, reading
// the engine's counters. GET and HEAD only; a few worker threads, and a short queue of
// connections beyond which the listener waits before it takes more, so that the program's
// cost stays the same however many clients call.
class MetricsServer {
public:
    // Worker threads, and the accepted connections that may wait for one.
    static constexpr std::size_t kWorkers = 2;
    static constexpr std::size_t kMostWaiting = 8;

    // Binds the address, reusing no port another socket listens on, and starts nothing; on
    // failure returns null and says why in error.
    static std::unique_ptr<MetricsServer> Bind(const ListenAddress& address, std::uint32_t account,
                                               const EngineCounters& counters, std::string& error);
    ~MetricsServer();
    MetricsServer(const MetricsServer&) = delete;
    MetricsServer& operator=(const MetricsServer&) = delete;

    // Serves on threads of its own. Make the program's stop signal watcher first, so that
    // they leave the signals to it.
    void Start();
    // Ends serving and the threads; also done by the destructor.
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
