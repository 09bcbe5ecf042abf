#include "game/statistics_server.h"

#include <httplib.h>
#include <json/writer.h>

#include <utility>

#include "loopback_server.h"

namespace kelvarin::sandbox {

StatisticsServer::StatisticsServer(std::shared_ptr<GameStatistics> statistics,
                                   EndSessions endSessions)
    : statistics_(std::move(statistics)), endSessions_(std::move(endSessions)) {}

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
    if (endSessions_) {
        server->Post("/sessions/end", [endSessions = endSessions_](const httplib::Request& in,
                                                                   httplib::Response& out) {
            Json::Value answer(Json::objectValue);
            answer["ended"] = endSessions(in.get_param_value("uin"));
            Json::StreamWriterBuilder writer;
            writer["indentation"] = "";
            out.set_content(Json::writeString(writer, answer) + "\n",
                            "application/json; charset=utf-8");
        });
    }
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
