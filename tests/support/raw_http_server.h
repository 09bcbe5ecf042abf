#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kelvarin::testing {

// Text that a test changes between requests and a responder reads on the server's thread.
// The request itself orders the two through the socket, which the thread checker cannot
// see, so the text carries its own lock.
class SharedText {
public:
    SharedText() = default;
    SharedText(std::string text) : text_(std::move(text)) {}  // NOLINT: reads like a string
    SharedText& operator=(std::string text) {
        std::lock_guard lock(mutex_);
        text_ = std::move(text);
        return *this;
    }
    std::string get() const {
        std::lock_guard lock(mutex_);
        return text_;
    }
    bool empty() const { return get().empty(); }
    void clear() { *this = std::string(); }

private:
    mutable std::mutex mutex_;
    std::string text_;
};

// A bare HTTP server on 127.0.0.1 for transport tests: it keeps every request exactly as the
// bytes arrived (request line, header lines in order, body) and answers with whatever raw
// bytes the test's responder returns, so a test can check the wire form and send answers no
// well-behaved server would (0 bytes in a body, a reset, a cut-off body).
class RawHttpServer {
public:
    struct Request {
        std::string head;  // request line and header lines, CRLF-separated, without the blank
        std::string body;
        std::string requestLine() const { return head.substr(0, head.find("\r\n")); }
        std::vector<std::string> headerLines() const;
        std::string target() const;  // the request target of the request line
    };

    // Returns the raw answer; an empty string closes the connection without answering.
    using Responder = std::function<std::string(const Request&)>;

    explicit RawHttpServer(Responder responder);
    ~RawHttpServer();
    RawHttpServer(const RawHttpServer&) = delete;
    RawHttpServer& operator=(const RawHttpServer&) = delete;

    int port() const { return port_; }
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
    std::vector<Request> requests() const;

    // From now on answers are sent chunkBytes at a time with a pause after each, as a server
    // that trickles its answer; a chunk of 0 sends answers whole again.
    void SetPace(size_t chunkBytes, std::chrono::milliseconds pause);

    // An answer with status 200 (or another) and the given body and extra header lines.
    static std::string Answer(const std::string& body, int status = 200,
                              const std::vector<std::string>& headers = {});

private:
    void Serve();
    void HandleConnection(int client);
    void SendAnswer(int client, const std::string& answer);

    Responder responder_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::vector<Request> requests_;
    size_t paceChunk_ = 0;  // guarded by mutex_
    std::chrono::milliseconds pacePause_{0};
    std::thread thread_;
};

}  // namespace kelvarin::testing
