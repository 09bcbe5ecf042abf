#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "connection_limits.h"
#include "faults.h"
#include "login_service.h"
#include "service.h"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace kelvarin::sandbox {

class GuardedServer;

// More players than this is a typo: the world is built in memory up front.
constexpr int kMaxPlayers = 100000;

struct SandboxOptions {
    int port = 8347;  // 0: any free port, see Sandbox::port()
    uint64_t seed = 1;
    int players = 300;  // at most kMaxPlayers
    double timeScale = 1.0;
    std::string faults;         // a fault plan's text (see ParseFaultPlan); "" for none
    double faultSeconds = 3.0;  // how long a slow answer is held back, real seconds
    bool quiet = false;         // no log lines on standard output
    std::vector<DemoAccount> accounts = DefaultDemoAccounts();
    size_t journalLimit = 10000;         // requests kept by Requests(), newest last
    std::string statsAccount = "10001";  // the platform account the game's statistics follow
    // How long a platform session lasts, in hours of the game's clock; 0: for ever. The
    // command line's default is 24; tests that are not about ended sessions keep theirs.
    double sessionHours = 0;
    bool captchaOnRelogin = false;  // see LoginService::SetCaptchaOnRelogin
    ConnectionLimits connectionLimits;
};

// One request as it reached the sandbox, for tests.
struct RecordedRequest {
    std::string method;
    std::string version;  // "HTTP/1.0"
    std::string host;     // the host it was dispatched on, without ":port"
    std::string target;   // the request target exactly as sent (absolute form through the proxy)
    // Header lines with names and values as sent. The HTTP library hands them over sorted by
    // name, so their order on the wire is not kept.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    int status = 0;  // what the sandbox answered
};

// Told of every answered request that faults may touch (all but the platform login's), with
// the fault it met; called on the server's threads, several at once.
using AnswerObserver = std::function<void(const Request&, std::optional<FaultKind>)>;

// The imitation of every outside service on one loopback port, as origin server and as
// HTTP proxy. Requests are dispatched to the services by host; the platform login is built in.
// A share of the answers may fail on purpose (see FaultPlan); the platform login never does,
// since its user signs in by hand.
class Sandbox {
public:
    // Throws std::invalid_argument when the options' fault plan does not parse.
    explicit Sandbox(SandboxOptions options);
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    // Binds 127.0.0.1 and serves on a background thread; false when the port cannot be bound.
    bool Start();
    // Stops serving and waits for the threads; safe to call more than once.
    void Stop();
    // The bound port (the chosen one when the options asked for 0); 0 before Start.
    int port() const { return port_; }

    // Services answer on the server's threads, several at once: they must be thread-safe.
    // A request for a host listed by a service goes to that service; a request for a
    // loopback address or an unknown host is offered to every service in the order added.
    void AddService(std::unique_ptr<Service> service);
    LoginService& login() { return *login_; }
    void AddAnswerObserver(AnswerObserver observer);

    // Changes the faults at any time; an empty plan stops them.
    void SetFaults(const FaultPlan& plan);
    FaultPlan faults() const { return faults_.plan(); }

    std::vector<RecordedRequest> Requests() const;
    void ClearRequests();

    // A line on the sandbox's log (standard output unless quiet).
    void Log(const std::string& line);
    const SandboxOptions& options() const { return options_; }

private:
    void Serve(const httplib::Request& in, httplib::Response& out);
    // The platform login's own requests, answered without faults; false for any other.
    bool AnswerLogin(const Request& request, Response& response);
    Response Dispatch(const Request& request);
    // Waits the seconds, or less when the sandbox stops.
    void Hold(double seconds);

    SandboxOptions options_;
    FaultDraw faults_;
    std::vector<AnswerObserver> observers_;  // under servicesMutex_
    std::mutex holdMutex_;
    std::condition_variable holdWake_;
    bool stopping_ = false;          // under holdMutex_
    LoginService* login_ = nullptr;  // owned by services_
    mutable std::shared_mutex servicesMutex_;
    std::vector<std::unique_ptr<Service>> services_;
    mutable std::mutex journalMutex_;
    std::deque<RecordedRequest> journal_;
    std::mutex logMutex_;
    std::mutex lifeMutex_;  // Start and Stop
    std::unique_ptr<GuardedServer> server_;
    std::thread thread_;
    int port_ = 0;
};

}  // namespace kelvarin::sandbox
