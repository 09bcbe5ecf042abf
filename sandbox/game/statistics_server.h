#pragma once

#include <memory>
#include <mutex>
#include <thread>

#include "game/game_statistics.h"

namespace httplib {
class Server;
}

namespace kelvarin::sandbox {

// A small server of its own on 127.0.0.1 that answers GET /stats with the statistics'
// snapshot as JSON, so that a soak can read them while the sandbox serves.
class StatisticsServer {
public:
    explicit StatisticsServer(std::shared_ptr<GameStatistics> statistics);
    ~StatisticsServer();
    StatisticsServer(const StatisticsServer&) = delete;
    StatisticsServer& operator=(const StatisticsServer&) = delete;

    // Binds 127.0.0.1:port (0: a free port) and serves on a thread; false when it cannot bind.
    bool Start(int port);
    void Stop();
    int port() const { return port_; }

private:
    std::shared_ptr<GameStatistics> statistics_;
    std::mutex lifeMutex_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
};

}  // namespace kelvarin::sandbox
