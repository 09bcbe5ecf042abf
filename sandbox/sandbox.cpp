/*
 * Runs an HTTP server that answers for several services and can spoil answers on purpose. Serve
 * turns each library request into a Request, lets the login answer first, and otherwise draws a
 * fault and asks the other services through Dispatch; Send then prepares the answer, and the
 * journal keeps a record. Requests run on several threads at once, so services and observers share
 * one reader-writer lock, while the journal, the log and the stop flag have a mutex each. Start
 * and Stop exclude each other, and Stop wakes the held answers before it joins the server's
 * thread.
 */
#include "sandbox.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <stdexcept>

#include "guarded_server.h"
#include "http_parse.h"
#include "loopback_server.h"

namespace kelvarin::sandbox {
namespace {

constexpr size_t kMaxBody = 8 * 1024 * 1024;

// Only the start is compared, so a trailing "; charset=utf-8" does no harm.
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

// An answer code the game's own table does not know.
constexpr int kUnknownMc = 9999;

const char* const kErrorPageHead = "<!DOCTYPE html>\n<html><head><title>";

Response ErrorPage(int status, const std::string& title) {
    Response response;
    response.status = status;
    response.contentType = "text/html";
    response.body = kErrorPageHead + title + "</title></head>\n<body><h1>" + title +
                    "</h1><p>The server cannot answer right now. Please try again later.</p>"
                    "</body></html>\n";
    return response;
}

// The plan's text does not set the length of a slow answer here: slowSeconds is overwritten from
// the options.
FaultPlan PlanOf(const SandboxOptions& options) {
    std::string error;
    std::optional<FaultPlan> plan = ParseFaultPlan(options.faults, &error);
    if (!plan) {
        throw std::invalid_argument("faults: " + error);
    }
    plan->slowSeconds = options.faultSeconds;
    return *plan;
}

// The answer of a fault that keeps the service from acting.
Response RefusalOf(FaultKind kind) {
    // Reset comes here too, through the default: no service may act on it, and Send drops the page
    // unused. Slow and Truncated do not, since Serve dispatches those.
    switch (kind) {
        case FaultKind::Http404:
            return ErrorPage(404, "404 Not Found");
        case FaultKind::NotJson:
            // The status says success, so a client notices this failure only when it tries to read
            // the body.
            return ErrorPage(200, "Service Unavailable");
        case FaultKind::UnknownMc: {
            Response response;
            response.contentType = "text/html; charset=gbk";
            // "系统繁忙，请稍后再试"
            response.body = "{\"mc\":" + std::to_string(kUnknownMc) +
                            ",\"msg\":\"\\u7cfb\\u7edf\\u7e41\\u5fd9\\uff0c\\u8bf7"
                            "\\u7a0d\\u540e\\u518d\\u8bd5\"}";
            return response;
        }
        default:
            return ErrorPage(500, "500 Internal Server Error");
    }
}

// The library gives addresses as text, so the binary one is rendered to text before comparing, and
// its port is brought from network to host order. Sockets of other families never match.
bool SameAddress(const sockaddr_storage& address, const std::string& ip, int port) {
    char text[INET6_ADDRSTRLEN] = {};
    int actualPort = -1;
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        actualPort = ntohs(v4.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        actualPort = ntohs(v6.sin6_port);
    } else {
        return false;
    }
    return actualPort == port && ip == text;
}

// Resets the connection the request came on, so the client gets no answer at all. The
// library hides the socket from handlers, so it is found among the process's descriptors by
// its two addresses; disconnecting it makes the kernel send a reset, the library's own
// write of the answer then fails and it closes the descriptor itself.
void ResetConnection(const httplib::Request& in) {
    DIR* descriptors = opendir("/proc/self/fd");
    if (descriptors == nullptr) {
        return;
    }
    const int own = dirfd(descriptors);
    while (dirent* entry = readdir(descriptors)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        // Skips "." and "..", which are not numbers, and the descriptor that this directory scan
        // itself holds open.
        if (end == entry->d_name || *end != '\0' || fd == own) {
            continue;
        }
        sockaddr_storage local{};
        sockaddr_storage peer{};
        socklen_t localSize = sizeof local;
        socklen_t peerSize = sizeof peer;
        const int socket = static_cast<int>(fd);
        // Both ends must match, each in its own role. The listening socket has no peer, other
        // connections to this port differ in the remote address or port, and a client in the same
        // process has the two ends swapped.
        if (getsockname(socket, reinterpret_cast<sockaddr*>(&local), &localSize) != 0 ||
            getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0 ||
            !SameAddress(local, in.local_addr, in.local_port) ||
            !SameAddress(peer, in.remote_addr, in.remote_port)) {
            continue;
        }
        sockaddr unspecified{};
        unspecified.sa_family = AF_UNSPEC;
        connect(socket, &unspecified, sizeof unspecified);
        break;
    }
    closedir(descriptors);
}

// Sends the declared length's first half and then gives up, which closes the connection.
void Truncate(httplib::Response& out, const Response& response) {
    // The library calls the provider after the handler has returned, when the response is gone, so
    // the lambda shares ownership of a copy.
    auto body = std::make_shared<std::string>(response.body);
    out.set_content_provider(body->size(), response.contentType,
                             [body](size_t offset, size_t, httplib::DataSink& sink) {
                                 // A body of 1001 bytes is announced as 1001 but ends after 500.
                                 // Returning false even after a good write is what makes the
                                 // library give up.
                                 const size_t half = body->size() / 2;
                                 if (offset < half) {
                                     sink.write(body->data() + offset, half - offset);
                                 }
                                 return false;
                             });
}

// Sends the body a piece at a time, pausing after each, until the client has it all or goes.
void Pace(httplib::Response& out, const Response& response) {
    auto body = std::make_shared<std::string>(response.body);
    const size_t piece = response.paceBytes;
    const std::chrono::milliseconds pause = response.pacePause;
    out.set_content_provider(body->size(), response.contentType,
                             [body, piece, pause](size_t offset, size_t, httplib::DataSink& sink) {
                                 // The library calls again with a higher offset until the declared
                                 // length is reached: 2500 bytes in pieces of 1000 go out as 1000,
                                 // 1000 and 500. The piece must be above zero to make progress,
                                 // which Send checks before it chooses this way.
                                 const size_t n = std::min(piece, body->size() - offset);
                                 if (!sink.write(body->data() + offset, n)) {
                                     return false;
                                 }
                                 std::this_thread::sleep_for(pause);
                                 return true;
                             });
}

// Hands the answer to the library, spoiled as the fault asks.
void Send(const httplib::Request& in, httplib::Response& out, const Response& response,
          std::optional<FaultKind> fault) {
    if (fault == FaultKind::Reset) {
        ResetConnection(in);
        out.status = 500;  // never arrives
        return;
    }
    out.status = response.status;
    // Truncation wins over pacing, so a paced answer that meets this fault is cut without any
    // pauses.
    if (fault == FaultKind::Truncated) {
        Truncate(out, response);
    } else if (response.paceBytes > 0) {
        Pace(out, response);
    } else {
        out.set_content(response.body, response.contentType);
    }
    // Headers are a multimap, so emplace keeps each cookie as a header line of its own.
    for (const std::string& cookie : response.setCookies) {
        out.headers.emplace("Set-Cookie", cookie);
    }
    if (!response.location.empty()) {
        out.set_header("Location", response.location);
    }
}

}  // namespace

// options_ is declared before faults_, so the seed is read from the member after the move; the
// parameter itself must not be used any more. A bad fault plan throws here, before any service
// exists.
Sandbox::Sandbox(SandboxOptions options) : options_(std::move(options)), faults_(options_.seed) {
    faults_.SetPlan(PlanOf(options_));
    auto login = std::make_unique<LoginService>(options_.accounts,
                                                [this](const std::string& line) { Log(line); });
    // The plain pointer is taken before ownership moves into services_. It stays valid because
    // services are only ever added, and growth of the vector moves the owning pointers, not the
    // service.
    login_ = login.get();
    // Hours become whole seconds: 24 gives 86400, and 0 stays 0, for no end.
    login_->SetSessionLifetime(static_cast<int64_t>(options_.sessionHours * 3600));
    login_->SetCaptchaOnRelogin(options_.captchaOnRelogin);
    services_.push_back(std::move(login));
}

// The handler uses this object, so the server's thread must have ended before the members are
// destroyed.
Sandbox::~Sandbox() {
    Stop();
}

// A second call while running changes nothing and returns true. The members are set only after the
// port is bound, so a failed start leaves the object as it was and can be tried again.
bool Sandbox::Start() {
    std::lock_guard life(lifeMutex_);
    if (server_) {
        return true;
    }
    auto server = std::make_unique<GuardedServer>(options_.connectionLimits);
    int listenFd = -1;
    // This callback is the one place where the library shows the listening descriptor, which is
    // needed below to raise the backlog. SO_REUSEADDR lets a restart bind the port while old
    // connections still linger in TIME_WAIT.
    server->set_socket_options([&listenFd](int fd) {
        int yes = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        listenFd = fd;
    });
    auto handler = [this](const httplib::Request& in, httplib::Response& out) { Serve(in, out); };
    // One handler takes every path, because the choice of service depends on the host as well and
    // is made in Dispatch.
    server->Get(".*", handler);
    server->Post(".*", handler);
    // Serve catches what services throw; this one covers the rest of it, such as an observer that
    // throws.
    server->set_exception_handler(
        [](const httplib::Request&, httplib::Response& out, std::exception_ptr) {
            out.status = 500;
            out.set_content("internal error", "text/plain");
        });
    server->set_payload_max_length(kMaxBody);

    const int port = BindLoopback(*server, options_.port);
    if (port == 0 || listenFd < 0) {
        return false;
    }
    // The library listens with a backlog of 5, which drops connections under load.
    ::listen(listenFd, SOMAXCONN);

    {
        std::lock_guard hold(holdMutex_);
        stopping_ = false;
    }
    // The thread works on the server by reference. Moving the unique_ptr into server_ afterwards
    // does not move the server itself.
    thread_ = ServeInBackground(*server);
    port_ = port;
    server_ = std::move(server);
    return true;
}

// The order matters: the flag and the wake-up come first, or threads waiting in Hold would delay
// the join by the full fault time. The server is destroyed only after the join, since the thread
// still uses it. With nothing running, each step is harmless.
void Sandbox::Stop() {
    std::lock_guard life(lifeMutex_);
    {
        std::lock_guard hold(holdMutex_);
        stopping_ = true;
    }
    holdWake_.notify_all();
    if (server_) {
        server_->stop();
    }
    if (thread_.joinable()) {
        thread_.join();
    }
    server_.reset();
}

// Waits until no request holds the lock for reading. Services and observers are called under that
// read lock, so they must not call this or AddAnswerObserver themselves.
void Sandbox::AddService(std::unique_ptr<Service> service) {
    std::unique_lock lock(servicesMutex_);
    services_.push_back(std::move(service));
}

void Sandbox::AddAnswerObserver(AnswerObserver observer) {
    std::unique_lock lock(servicesMutex_);
    observers_.push_back(std::move(observer));
}

// The plan is taken as it is, slowSeconds included; the options' faultSeconds counts only for the
// plan made at construction.
void Sandbox::SetFaults(const FaultPlan& plan) {
    faults_.SetPlan(plan);
}

void Sandbox::Hold(double seconds) {
    std::unique_lock lock(holdMutex_);
    // The predicate covers false wake-ups and a stop that came before the wait, in which case this
    // returns at once.
    holdWake_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return stopping_; });
}

std::vector<RecordedRequest> Sandbox::Requests() const {
    std::lock_guard lock(journalMutex_);
    // A copy, so the caller can walk it while other threads go on recording.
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
    // Keeps lines from different threads from mixing.
    std::lock_guard lock(logMutex_);
    std::cout << line << std::endl;
}

void Sandbox::Serve(const httplib::Request& in, httplib::Response& out) {
    Request request;
    request.method = in.method;
    // Through the proxy the target names the host; as an origin server the Host header does.
    Target target = SplitTarget(in.target);
    request.host = target.host.empty() ? HostWithoutPort(in.get_header_value("Host")) : target.host;
    // Decoded only after the split, so an encoded "?" in the path does not begin a query.
    request.path = PercentDecode(target.path, false);
    request.query = target.query;
    ParseParams(target.query, request.params);
    for (const auto& [name, value] : in.headers) {
        request.headers.emplace(name, value);
    }
    // A client may send several Cookie headers, and the library returns one per index.
    size_t cookieHeaders = in.get_header_value_count("Cookie");
    for (size_t i = 0; i < cookieHeaders; ++i) {
        ParseCookies(in.get_header_value("Cookie", i), request.cookies);
    }
    request.body = in.body;
    if (request.method == "POST" && IsFormBody(in.get_header_value("Content-Type"))) {
        ParseParams(request.body, request.params);
    }

    Response response;
    std::optional<FaultKind> fault;
    // Set only when the login has declined. Login requests therefore use up no fault draw and
    // reach no observer.
    bool eligible = false;
    // Copied at the start, so a SetFaults during this request does not change how long it is held.
    const FaultPlan plan = faults_.plan();
    try {
        if (!AnswerLogin(request, response)) {
            eligible = true;
            fault = faults_.Next();
            if (fault == FaultKind::UnknownMc && request.path != "/api/") {
                fault = FaultKind::Http500;  // only the game's API speaks in answer codes
            }
            // Truncated and Slow spoil only the delivery: the service has already acted, and the
            // client may have to cope with an effect whose answer it lost. For the other faults no
            // service is asked.
            const bool acts = !fault || fault == FaultKind::Truncated || fault == FaultKind::Slow;
            response = acts ? Dispatch(request) : RefusalOf(*fault);
        }
    } catch (const std::exception& error) {
        // The details go to the log, while the client gets a fixed text. A fault already drawn
        // still applies to this answer.
        Log(std::string("error while answering ") + request.path + ": " + error.what());
        response = PlainAnswer(500, "internal error");
    } catch (...) {
        response = PlainAnswer(500, "internal error");
    }

    // Except for a reset, this only fills in the answer; the library writes it once Serve returns.
    // Observers and journal are thus done before the client sees it, and a test finds its request
    // recorded.
    Send(in, out, response, fault);
    if (eligible) {
        std::shared_lock lock(servicesMutex_);
        for (const AnswerObserver& observer : observers_) {
            observer(request, fault);
        }
    }

    RecordedRequest record;
    record.method = in.method;
    record.version = in.version;
    record.host = request.host;
    record.target = in.target;
    record.headers.assign(in.headers.begin(), in.headers.end());
    record.body = in.body;
    // 0 stands for a connection reset without an answer.
    record.status = fault == FaultKind::Reset ? 0 : response.status;
    {
        std::lock_guard lock(journalMutex_);
        journal_.push_back(std::move(record));
        // The oldest go first; a limit of 0 keeps none.
        while (journal_.size() > options_.journalLimit) {
            journal_.pop_front();
        }
    }
    // Waiting here delays the answer, as nothing is written until this returns. No lock is held
    // meanwhile, so other requests go on.
    if (fault == FaultKind::Slow) {
        Hold(plan.slowSeconds);
    }
}

// A host the login lists is its own, even if the answer is a 404; a host that only others list
// never reaches it. On a loopback or unknown host the login is asked directly, and if it declines,
// Dispatch offers it the same request again.
bool Sandbox::AnswerLogin(const Request& request, Response& response) {
    std::shared_lock lock(servicesMutex_);
    if (!request.host.empty() && !IsLoopbackHost(request.host)) {
        auto lists = [&request](const Service& service) {
            const std::vector<std::string> hosts = service.Hosts();
            return std::find(hosts.begin(), hosts.end(), request.host) != hosts.end();
        };
        if (lists(*login_)) {
            // Dispatch takes the same lock, and a thread must not lock a shared_mutex it already
            // holds.
            lock.unlock();
            response = Dispatch(request);
            return true;
        }
        if (std::any_of(services_.begin(), services_.end(),
                        [&lists](const auto& service) { return lists(*service); })) {
            return false;
        }
    }
    // A loopback or unknown host goes to the services in the order added, the login first.
    return login_->Handle(request, response);
}

Response Sandbox::Dispatch(const Request& request) {
    std::shared_lock lock(servicesMutex_);
    // Once a service lists the host, services that do not list it are not asked, and if all that
    // do decline, the answer is 404.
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
            // Each service starts with a fresh response, so nothing is left over from one that
            // declined.
            Response response;
            if (service->Handle(request, response)) {
                return response;
            }
        }
    }
    return PlainAnswer(404, "not found");
}

}  // namespace kelvarin::sandbox
