#include "game/statistics_server.h"

#include <httplib.h>
#include <json/writer.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <utility>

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
    int bound = port;
    if (port == 0) {
        bound = server->bind_to_any_port("127.0.0.1");
    } else if (!server->bind_to_port("127.0.0.1", port)) {
        bound = -1;
    }
    if (bound <= 0) {
        return false;
    }
    auto finished = std::make_shared<std::atomic<bool>>(false);
    thread_ = std::thread([raw = server.get(), finished] {
        // A reader that hangs up early must not end the process; the workers inherit this.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        raw->listen_after_bind();
        finished->store(true);
    });
    // stop() only takes effect once the server runs.
    while (!server->is_running() && !finished->load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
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
