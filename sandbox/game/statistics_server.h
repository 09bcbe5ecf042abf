#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "game/game_statistics.h"

namespace httplib {
class Server;
}

namespace kelvarin::sandbox {

// A small server of its own on 127.0.0.1 that answers GET /stats with the statistics'
// snapshot as JSON, so that a soak can read them while the sandbox serves. Given every
// followed account's statistics, it also answers GET /stats?uin=U with that account's
// snapshot (404 for an account nobody follows) and GET /stats/all with one row per account
// ({"now": T, "accounts": [GameStatistics::Row(), ...]}, by account number, and
// "crossedLogins": N, the requests refused for carrying another account's login, when it is
// given a way to count them). With a way to end
// sessions it also answers POST /sessions/end[?uin=U], which ends the account's platform
// sessions (every account's without uin) and answers {"ended": N}, so that a test can make
// the program meet an ended session when it wants.
class StatisticsServer {
public:
    using EndSessions = std::function<int(const std::string& uin)>;

    using Followed = std::map<std::string, std::shared_ptr<GameStatistics>>;
    using CrossedLogins = std::function<int64_t()>;

    explicit StatisticsServer(std::shared_ptr<GameStatistics> statistics,
                              EndSessions endSessions = nullptr, Followed followed = {},
                              CrossedLogins crossedLogins = nullptr);
    ~StatisticsServer();
    StatisticsServer(const StatisticsServer&) = delete;
    StatisticsServer& operator=(const StatisticsServer&) = delete;

    // Binds 127.0.0.1:port (0: a free port) and serves on a thread; false when it cannot bind.
    bool Start(int port);
    void Stop();
    int port() const { return port_; }

private:
    std::shared_ptr<GameStatistics> statistics_;
    EndSessions endSessions_;
    Followed followed_;
    CrossedLogins crossedLogins_;
    std::mutex lifeMutex_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
};

}  // namespace kelvarin::sandbox
