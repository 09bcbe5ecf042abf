#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "cli/cli_options.h"

namespace kelvarin::cli {

// One request as the page server read it: a head of bounded size and lines, and a body
// no longer than PageServer::kMostBodyBytes.
struct PageRequest {
    std::string method;
    std::string path;                            // without the query
    std::string query;                           // after '?', undecoded
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
};

struct PageResponse {
    int status = 200;
    std::string contentType = "text/html; charset=utf-8";
    std::string body;
    std::map<std::string, std::string> headers;  // beyond the ones every answer carries
};

// A small HTTP/1.0 server for a page a person opens from outside: every request is read
// whole within a deadline (head and body), its head within 16 KiB and 100 lines, its body
// within kMostBodyBytes, and is answered on a fresh connection that is then closed. Two
// workers serve, a few accepted connections wait; beyond that a client is answered 503 at
// once. Every answer says no-store, forbids framing and sends no referrer to another site.
class PageServer {
public:
    static constexpr std::size_t kMostHeadBytes = 16 * 1024;
    static constexpr std::size_t kMostHeadLines = 100;
    static constexpr std::size_t kMostBodyBytes = 8 * 1024;
    static constexpr int kDeadlineSeconds = 5;
    static constexpr std::size_t kWorkers = 2;
    static constexpr std::size_t kMostWaiting = 8;

    using Handler = std::function<PageResponse(const PageRequest&)>;

    // Binds the numeric address (port 0: any); null with the reason in error when it cannot.
    static std::unique_ptr<PageServer> Bind(const ListenAddress& address, std::string& error);
    ~PageServer();
    PageServer(const PageServer&) = delete;
    PageServer& operator=(const PageServer&) = delete;

    // Serves with handler on threads of its own until Stop or the destructor.
    void Start(Handler handler);
    void Stop();
    // "http://127.0.0.1:8080", with the port bound.
    std::string Url() const;

private:
    struct Parts;
    explicit PageServer(std::unique_ptr<Parts> parts);
    std::unique_ptr<Parts> parts_;
};

// Decodes %XX and '+' of a query or a form body.
std::string FormDecode(const std::string& text);
// The value of name in "a=1&b=2" (decoded); empty when absent.
std::string FormValue(const std::string& form, const std::string& name);

}  // namespace kelvarin::cli
