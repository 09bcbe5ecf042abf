#include "game/statistics_server.h"

#include <httplib.h>
#include <json/writer.h>

#include <utility>

#include "loopback_server.h"

namespace kelvarin::sandbox {

StatisticsServer::StatisticsServer(std::shared_ptr<GameStatistics> statistics)
    : statistics_(std::move(statistics)) {}

StatisticsServer::~StatisticsServer() {
    Stop();
}

bool StatisticsServer::Start(int port) {
    std::lock_guard life(lifeMutex_);
    if (server_) {
        return true;
    }
    auto server = std::make_unique<httplib::Server>();
    server->Get("/stats",
                [statistics = statistics_](const httplib::Request&, httplib::Response& out) {
                    Json::StreamWriterBuilder writer;
                    writer["indentation"] = "  ";
                    writer["emitUTF8"] = true;
                    out.set_content(Json::writeString(writer, statistics->Snapshot()) + "\n",
                                    "application/json; charset=utf-8");
                });
    const int bound = BindLoopback(*server, port);
    if (bound == 0) {
        return false;
    }
    thread_ = ServeInBackground(*server);
    port_ = bound;
    server_ = std::move(server);
    return true;
}

void StatisticsServer::Stop() {
    std::lock_guard life(lifeMutex_);
    if (server_) {
        server_->stop();
    }
    if (thread_.joinable()) {
        thread_.join();
    }
    server_.reset();
}

}  // namespace kelvarin::sandbox
