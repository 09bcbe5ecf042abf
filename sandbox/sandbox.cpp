#include "sandbox.h"

#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <iostream>

#include "http_parse.h"

namespace kelvarin::sandbox {
namespace {

constexpr size_t kMaxBody = 8 * 1024 * 1024;

bool IsFormBody(const std::string& contentType) {
    return contentType.rfind("application/x-www-form-urlencoded", 0) == 0;
}

Response PlainAnswer(int status, const std::string& text) {
    Response response;
    response.status = status;
    response.contentType = "text/plain";
    response.body = text;
    return response;
}

}  // namespace

Sandbox::Sandbox(SandboxOptions options) : options_(std::move(options)) {
    auto login = std::make_unique<LoginService>(options_.accounts,
                                                [this](const std::string& line) { Log(line); });
    login_ = login.get();
    services_.push_back(std::move(login));
}

Sandbox::~Sandbox() {
    Stop();
}

bool Sandbox::Start() {
    std::lock_guard life(lifeMutex_);
    if (server_) {
        return true;
    }
    auto server = std::make_unique<httplib::Server>();
    int listenFd = -1;
    server->set_socket_options([&listenFd](int fd) {
        int yes = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        listenFd = fd;
    });
    auto handler = [this](const httplib::Request& in, httplib::Response& out) { Serve(in, out); };
    server->Get(".*", handler);
    server->Post(".*", handler);
    server->set_exception_handler(
        [](const httplib::Request&, httplib::Response& out, std::exception_ptr) {
            out.status = 500;
            out.set_content("internal error", "text/plain");
        });
    server->set_keep_alive_timeout(2);
    server->set_payload_max_length(kMaxBody);

    int port = options_.port;
    if (port == 0) {
        port = server->bind_to_any_port("127.0.0.1");
    } else if (!server->bind_to_port("127.0.0.1", port)) {
        port = -1;
    }
    if (port <= 0 || listenFd < 0) {
        return false;
    }
    // The library listens with a backlog of 5, which drops connections under load.
    ::listen(listenFd, SOMAXCONN);

    auto finished = std::make_shared<std::atomic<bool>>(false);
    thread_ = std::thread([raw = server.get(), finished] {
        raw->listen_after_bind();
        finished->store(true);
    });
    // Stop() only takes effect once the server runs, so wait for that here.
    while (!server->is_running() && !finished->load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    port_ = port;
    server_ = std::move(server);
    return true;
}

void Sandbox::Stop() {
    std::lock_guard life(lifeMutex_);
    if (server_) {
        server_->stop();
    }
    if (thread_.joinable()) {
        thread_.join();
    }
    server_.reset();
}

void Sandbox::AddService(std::unique_ptr<Service> service) {
    std::unique_lock lock(servicesMutex_);
    services_.push_back(std::move(service));
}

std::vector<RecordedRequest> Sandbox::Requests() const {
    std::lock_guard lock(journalMutex_);
    return {journal_.begin(), journal_.end()};
}

void Sandbox::ClearRequests() {
    std::lock_guard lock(journalMutex_);
    journal_.clear();
}

void Sandbox::Log(const std::string& line) {
    if (options_.quiet) {
        return;
    }
    std::lock_guard lock(logMutex_);
    std::cout << line << std::endl;
}

void Sandbox::Serve(const httplib::Request& in, httplib::Response& out) {
    Request request;
    request.method = in.method;
    // Through the proxy the target names the host; as an origin server the Host header does.
    Target target = SplitTarget(in.target);
    request.host = target.host.empty() ? HostWithoutPort(in.get_header_value("Host")) : target.host;
    request.path = PercentDecode(target.path, false);
    request.query = target.query;
    ParseParams(target.query, request.params);
    for (const auto& [name, value] : in.headers) {
        request.headers.emplace(name, value);
    }
    size_t cookieHeaders = in.get_header_value_count("Cookie");
    for (size_t i = 0; i < cookieHeaders; ++i) {
        ParseCookies(in.get_header_value("Cookie", i), request.cookies);
    }
    request.body = in.body;
    if (request.method == "POST" && IsFormBody(in.get_header_value("Content-Type"))) {
        ParseParams(request.body, request.params);
    }

    Response response;
    try {
        response = Dispatch(request);
    } catch (const std::exception& error) {
        Log(std::string("error while answering ") + request.path + ": " + error.what());
        response = PlainAnswer(500, "internal error");
    } catch (...) {
        response = PlainAnswer(500, "internal error");
    }

    out.status = response.status;
    out.set_content(response.body, response.contentType);
    for (const std::string& cookie : response.setCookies) {
        out.headers.emplace("Set-Cookie", cookie);
    }
    if (!response.location.empty()) {
        out.set_header("Location", response.location);
    }

    RecordedRequest record;
    record.method = in.method;
    record.version = in.version;
    record.host = request.host;
    record.target = in.target;
    record.headers.assign(in.headers.begin(), in.headers.end());
    record.body = in.body;
    record.status = response.status;
    std::lock_guard lock(journalMutex_);
    journal_.push_back(std::move(record));
    while (journal_.size() > options_.journalLimit) {
        journal_.pop_front();
    }
}

Response Sandbox::Dispatch(const Request& request) {
    std::shared_lock lock(servicesMutex_);
    bool claimed = false;
    if (!request.host.empty() && !IsLoopbackHost(request.host)) {
        for (const auto& service : services_) {
            std::vector<std::string> hosts = service->Hosts();
            if (std::find(hosts.begin(), hosts.end(), request.host) == hosts.end()) {
                continue;
            }
            claimed = true;
            Response response;
            if (service->Handle(request, response)) {
                return response;
            }
        }
    }
    if (!claimed) {
        for (const auto& service : services_) {
            Response response;
            if (service->Handle(request, response)) {
                return response;
            }
        }
    }
    return PlainAnswer(404, "not found");
}

}  // namespace kelvarin::sandbox
