/*
 * Serves the statistics as JSON from a server and thread of its own, both owned by this object.
 * Start registers the routes, binds, and only then launches the thread; Stop undoes this in
 * reverse, and lifeMutex_ keeps the two from overlapping. The handlers run on the server's workers
 * and read the members without that mutex, which works because the constructor alone sets the
 * members they use.
 */
#include "game/statistics_server.h"

#include <httplib.h>
#include <json/writer.h>

#include <utility>

#include "guarded_server.h"
#include "loopback_server.h"

namespace kelvarin::sandbox {

namespace {

void SendJson(httplib::Response& out, const Json::Value& value, const char* indentation) {
    Json::StreamWriterBuilder writer;
    writer["indentation"] = indentation;
    writer["emitUTF8"] = true;
    out.set_content(Json::writeString(writer, value) + "\n", "application/json; charset=utf-8");
}

}  // namespace

StatisticsServer::StatisticsServer(std::shared_ptr<GameStatistics> statistics,
                                   EndSessions endSessions, Followed followed,
                                   CrossedLogins crossedLogins)
    : statistics_(std::move(statistics)),
      endSessions_(std::move(endSessions)),
      followed_(std::move(followed)),
      crossedLogins_(std::move(crossedLogins)) {}

// The handlers capture this, and destroying a thread that is still joinable ends the process, so
// the server has to be down before the members go.
StatisticsServer::~StatisticsServer() {
    Stop();
}

bool StatisticsServer::Start(int port) {
    std::lock_guard life(lifeMutex_);
    // A second Start on a running server succeeds without looking at the port it is given; the
    // first port stays in use.
    if (server_) {
        return true;
    }
    // Its own workers and deadlines: it is read while a thousand clients hold the sandbox's
    // connections, when its descriptors may lie beyond what the library's select() takes.
    ConnectionLimits limits;
    limits.maxWorkers = 8;
    auto server = std::make_unique<GuardedServer>(limits);
    server->Get("/stats", [this](const httplib::Request& in, httplib::Response& out) {
        if (!in.has_param("uin")) {
            SendJson(out, statistics_->Snapshot(), "  ");
            return;
        }
        auto it = followed_.find(in.get_param_value("uin"));
        if (it == followed_.end()) {
            Json::Value error(Json::objectValue);
            error["error"] = "no such account followed";
            out.status = 404;
            SendJson(out, error, "");
            return;
        }
        SendJson(out, it->second->Snapshot(), "  ");
    });
    server->Get("/stats/all", [this](const httplib::Request&, httplib::Response& out) {
        Json::Value all(Json::objectValue);
        all["now"] = static_cast<Json::Int64>(statistics_->Snapshot()["now"].asInt64());
        Json::Value& rows = all["accounts"];
        // Set explicitly so that "accounts" is an empty array, not null, when nobody is followed.
        rows = Json::Value(Json::arrayValue);
        // The map orders its keys as text, so "10" comes before "9".
        for (const auto& [uin, followed] : followed_) {
            rows.append(followed->Row());
        }
        if (crossedLogins_) {
            all["crossedLogins"] = static_cast<Json::Int64>(crossedLogins_());
        }
        SendJson(out, all, "");
    });
    // Without a callback the route is not registered at all. A request without uin passes an empty
    // string to the callback.
    if (endSessions_) {
        server->Post("/sessions/end", [endSessions = endSessions_](const httplib::Request& in,
                                                                   httplib::Response& out) {
            Json::Value answer(Json::objectValue);
            answer["ended"] = endSessions(in.get_param_value("uin"));
            SendJson(out, answer, "");
        });
    }
    const int bound = BindLoopback(*server, port);
    // On failure the local server is destroyed and the members are untouched, so Start can be
    // tried again.
    if (bound == 0) {
        return false;
    }
    thread_ = ServeInBackground(*server);
    port_ = bound;
    // Moving the unique_ptr does not move the server itself, so the reference the thread was
    // started with stays valid.
    server_ = std::move(server);
    return true;
}

// Stopping comes first, since join waits for the serving thread to finish, and the server may be
// destroyed only after that. Both tests make the call harmless before Start, after a failed Start,
// or a second time. port_ keeps its last value.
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
