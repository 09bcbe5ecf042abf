#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace kelvarin {

class CookieStore;

// How the core reports a failure (transport/, login/, game/, update/ and their callers): an
// operation returns bool, true when it worked and false when it did not. Why it failed is
// kept by the object that did the work (HttpRequest::failure(), DescribeFailure) or handed
// back through an out-parameter (bool* sessionRefused). Only where the caller acts on several
// outcomes does an operation return a small result value instead (DownloadResult,
// UpdateResult, ArchiveInstallResult). A bool named as a question (HasNewerVersion,
// CanInstallInto) is its answer, not a success flag.

// One plain-HTTP exchange at a time, dressed like the browser the game normally runs in; a
// redirect is followed to HTTP or HTTPS.
// Every request opens and closes its own connection; only the cookie store it was made with
// (cookie_store.h, its account's) survives between requests. A request made without one is
// nobody's: it keeps the cookies of one exchange, across its redirects, and no longer. The
// http_proxy / no_proxy environment is honoured. Not shared between threads: each owner has
// its own object (Abandon excepted).
class HttpRequest {
public:
    static constexpr const char* kUserAgent =
        "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 6.1; Trident/4.0; SLCC2; .NET CLR "
        "2.0.50727; .NET CLR 3.5.30729; .NET CLR 3.0.30729; AskTB5.5)";
    static constexpr size_t kInitialCapacity = 102400;

    // Bounds on one exchange, so that a server cannot hold the engine (or the start) for as
    // long as it likes, or fill the memory: an answer body longer than maxAnswerBytes, or an
    // exchange (redirects included) that takes longer than deadline, is a failed request.
    // The defaults lie far above any real answer of the game or the platform.
    struct Limits {
        size_t maxAnswerBytes = 16 * 1024 * 1024;
        std::chrono::milliseconds deadline{std::chrono::minutes{2}};
    };

    // Why the last request failed, for the user.
    enum class Failure {
        kNone,
        kHostNotFound,    // the server's name could not be resolved
        kProxyNotFound,   // the proxy's name could not be resolved
        kCannotConnect,   // nobody took the connection
        kProxyRefused,    // the proxy could not be reached or turned the request down
        kTimedOut,        // the connection or the answer took too long
        kConnectionLost,  // the connection broke before the answer was whole
        kHttpStatus,      // the server answered with a status other than 200
        kAnswerTooLarge,  // past Limits::maxAnswerBytes
        kAbandoned,       // Abandon() was called
        kOther,
    };

    HttpRequest() = default;
    // The store must outlive the request.
    explicit HttpRequest(CookieStore& cookies) : cookies_(&cookies) {}
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    // Host of the next request, optionally with ":port". Allocates the receive buffer the
    // first time so that ordinary answers cause no allocation later.
    void SetServer(const std::string& host);
    const std::string& server() const { return server_; }

    // Shorter limits are for tests.
    void SetLimits(const Limits& limits) { limits_ = limits; }
    const Limits& limits() const { return limits_; }

    // Both return true when an answer with status 200 came whole, and false when the request
    // failed (unreachable host, reset, a status other than 200, a limit passed); failure()
    // then says why. In text mode the body, cut at its first 0 byte and decoded from the
    // legacy code page, lands in responseText(); in raw mode the bytes stay in body(). After a
    // failure neither may be used: they can still hold an earlier answer.
    bool Get(const std::string& path, const std::string& referer, bool raw);
    // body is UTF-8 text; it is sent in the legacy code page.
    bool Post(const std::string& path, const std::string& body, const std::string& referer,
              bool raw);

    // Makes the request under way (on another thread) fail within about a second, and every
    // later one at once: for a program that is ending and will not wait for an answer.
    // Callable from any thread.
    void Abandon() { abandoned_ = true; }

    // Why the last request failed; kNone after one that worked.
    Failure failure() const { return failure_; }
    // The status of the last answer (0 when none came).
    long status() const { return status_; }

    const std::string& responseText() const { return responseText_; }
    // Raw bytes of the last answer; always followed by one 0 byte in memory.
    const char* body() const { return receiveBuffer_.data(); }
    size_t bytesReceived() const { return bytesReceived_; }
    std::string_view bodyView() const { return {receiveBuffer_.data(), bytesReceived_}; }

private:
    // A POST when body is given, a GET otherwise.
    bool Send(const std::string& path, const std::string* body, const std::string& referer,
              bool raw);

    CookieStore* cookies_ = nullptr;
    std::string server_;
    Limits limits_;
    std::string responseText_;
    std::vector<char> receiveBuffer_;
    size_t bytesReceived_ = 0;
    Failure failure_ = Failure::kNone;
    long status_ = 0;
    std::atomic<bool> abandoned_ = false;
};

// The reason of a failed request in a few words of the program's language, for a message's
// second line; empty when the request did not fail.
std::string DescribeFailure(const HttpRequest& request);

}  // namespace kelvarin
