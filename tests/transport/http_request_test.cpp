/*
 * Runs HttpRequest against small local servers that record what arrives and send back prepared
 * bytes, including broken, oversized and slow ones. Each request is checked from both ends: the
 * recorded request line, headers and body on one side, and the return value, received bytes,
 * decoded text and failure reason on the other. Several tests reuse one request object, since
 * leftovers from an earlier answer must not show in a later one. The last test goes through
 * RequestWithToken, which adds the session's token to the path.
 */
#include "transport/http_request.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "raw_http_server.h"
#include "transport/api_client.h"
#include "transport/gtk.h"

namespace kelvarin {
namespace {

using testing::RawHttpServer;

constexpr const char* kUserAgentLine =
    "User-Agent: Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 6.1; Trident/4.0; SLCC2; .NET "
    "CLR 2.0.50727; .NET CLR 3.5.30729; .NET CLR 3.0.30729; AskTB5.5)";

// The lambda holds its own copy of the answer, because the server calls it long after the argument
// is gone.
RawHttpServer::Responder Always(const std::string& answer) {
    return [answer](const RawHttpServer::Request&) { return answer; };
}

TEST(HttpRequest, SendsTheBrowsersRequestLineAndHeadersInOrder) {
    RawHttpServer server(Always(RawHttpServer::Answer("ok")));
    HttpRequest request;
    request.SetServer(server.host());
    ASSERT_TRUE(request.Get("/check?uin=1&r=0.5", "http://qzone.qq.com/", false));
    // An empty referer means no Referer header at all, as the second header list shows.
    ASSERT_TRUE(request.Post("/api/", "a=1&name=停车", "", true));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].requestLine(), "GET /check?uin=1&r=0.5 HTTP/1.0");
    // Compares the whole list, so an extra, missing or reordered header fails the test too.
    EXPECT_EQ(requests[0].headerLines(), (std::vector<std::string>{
                                             "Host: " + server.host(),
                                             kUserAgentLine,
                                             "Accept: */*",
                                             "Content-Type: application/x-www-form-urlencoded",
                                             "Referer: http://qzone.qq.com/",
                                             "x-flash-version: 10,0,42,34",
                                             "Accept-Language: zh-CN",
                                         }));
    EXPECT_EQ(requests[0].body, "");

    EXPECT_EQ(requests[1].requestLine(), "POST /api/ HTTP/1.0");
    // The length counts bytes after conversion: 9 for "a=1&name=" and 2 for each of the two
    // characters in GBK makes 13. In UTF-8 it would be 15.
    EXPECT_EQ(requests[1].headerLines(), (std::vector<std::string>{
                                             "Host: " + server.host(),
                                             kUserAgentLine,
                                             "Accept: */*",
                                             "Content-Type: application/x-www-form-urlencoded",
                                             "x-flash-version: 10,0,42,34",
                                             "Accept-Language: zh-CN",
                                             "Content-Length: 13",
                                         }));
    // The body travels in the legacy code page, without a terminating 0.
    EXPECT_EQ(requests[1].body, "a=1&name=\xcd\xa3\xb3\xb5");
}

TEST(HttpRequest, DecodesTextAndKeepsRawBytes) {
    // "名字" in GBK, a 0 byte, then more text.
    const std::string body("\xc3\xfb\xd7\xd6\0tail", 9);
    // The explicit length 9 keeps the zero byte and the tail: 4 bytes of GBK, the zero, then 4
    // letters.
    RawHttpServer server(Always(RawHttpServer::Answer(body)));
    HttpRequest request;
    request.SetServer(server.host());

    ASSERT_TRUE(request.Get("/", "", false));
    EXPECT_EQ(request.responseText(), "名字");  // cut at the first 0 byte

    ASSERT_TRUE(request.Get("/", "", true));
    EXPECT_EQ(request.bytesReceived(), 9u);  // raw mode counts every byte
    // One place past the received bytes there is a zero, so body() can also be read as a C string.
    EXPECT_EQ(request.body()[9], '\0');
    // A raw request fills only the byte buffer, so the text still comes from the request before
    // it.
    EXPECT_EQ(request.responseText(), "名字");  // left as it was
}

TEST(HttpRequest, ReceivesBodiesOfEverySizeWhole) {
    for (const size_t size :
         {size_t{0}, size_t{1}, size_t{101376}, size_t{102400}, size_t{700 * 1024 + 3}}) {
        std::string body(size, 'x');
        for (size_t i = 0; i < size; i += 997) {
            // Puts changing letters at 997-byte steps (a, j, s, b and so on), so a lost, repeated
            // or shifted block would alter the body even if its length stayed right.
            body[i] = static_cast<char>('a' + i % 26);
        }
        RawHttpServer server(Always(RawHttpServer::Answer(body)));
        HttpRequest request;
        request.SetServer(server.host());
        ASSERT_TRUE(request.Get("/big", "", true)) << size;
        ASSERT_EQ(request.bytesReceived(), size);
        EXPECT_EQ(std::string(request.body(), size), body);
        // The same body is fetched as text as well; it is ASCII without zero bytes, so decoding
        // must give it back unchanged.
        ASSERT_TRUE(request.Get("/big", "", false));
        EXPECT_EQ(request.responseText(), body);
    }
}

TEST(HttpRequest, TheSecondAnswerFullyReplacesTheFirst) {
    int calls = 0;
    RawHttpServer server([&calls](const RawHttpServer::Request&) {
        return RawHttpServer::Answer(++calls == 1 ? "a much longer first answer" : "short");
    });
    HttpRequest request;
    request.SetServer(server.host());
    ASSERT_TRUE(request.Get("/", "", true));
    ASSERT_TRUE(request.Get("/", "", true));
    // Read up to the terminating zero: if the shorter answer were only written over the longer
    // one, the old tail would show here.
    EXPECT_EQ(std::string(request.body()), "short");
    EXPECT_EQ(request.bytesReceived(), 5u);
}

TEST(HttpRequest, ReportsFailuresAsFalse) {
    struct Case {
        const char* name;
        std::string answer;
    };
    // These cover refusal by status, a connection ended without an answer, a body shorter than its
    // Content-Length promised, and bytes that are not HTTP.
    const Case cases[] = {
        {"not found", RawHttpServer::Answer("missing", 404)},
        {"server error", RawHttpServer::Answer("boom", 500)},
        {"connection reset", ""},
        {"cut-off body", "HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nonly part of it"},
        {"not HTTP at all", "garbage\r\n\r\n"},
    };
    for (const auto& c : cases) {
        RawHttpServer server(Always(c.answer));
        PlatformSession session;
        ApiClient action(session);
        // The caller's string is written only on success, so it keeps its old value when a request
        // fails.
        std::string out = "untouched";
        EXPECT_FALSE(RequestWithToken(action, server.host(), "/x", "", out, false, {})) << c.name;
        EXPECT_EQ(out, "untouched") << c.name;
    }
}

TEST(HttpRequest, AnUnreachableHostFails) {
    int port = 0;
    {
        // The server exists only to obtain a port that was free a moment ago; at the end of the
        // block it is gone and nothing listens there.
        RawHttpServer server(Always(""));
        port = server.port();
    }
    HttpRequest request;
    request.SetServer("127.0.0.1:" + std::to_string(port));
    EXPECT_FALSE(request.Get("/", "", false));
}

TEST(HttpRequest, FollowsRedirects) {
    RawHttpServer server([](const RawHttpServer::Request& request) {
        // The Location has no host, so the second request must return to the same server, with the
        // query intact.
        if (request.target() == "/old") {
            return RawHttpServer::Answer("", 302, {"Location: /new?x=1"});
        }
        return RawHttpServer::Answer("arrived at " + request.target());
    });
    HttpRequest request;
    request.SetServer(server.host());
    ASSERT_TRUE(request.Get("/old", "", false));
    EXPECT_EQ(request.responseText(), "arrived at /new?x=1");
}

// The HTTPS end of a redirect is a bare listener here: what matters is that the request goes
// there and begins a TLS handshake, not that one succeeds.
TEST(HttpRequest, FollowsARedirectToHttps) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    // Port 0 is left in place so that the system picks a free one; getsockname reads it back after
    // the bind.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    const std::string secure = "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    std::string firstBytes;
    std::thread tlsEnd([&] {
        pollfd ready{listener, POLLIN, 0};
        // Gives up after ten seconds, so a redirect that is not followed leaves firstBytes empty
        // instead of hanging the test in accept.
        if (::poll(&ready, 1, 10000) != 1) {
            return;
        }
        const int client = ::accept(listener, nullptr, nullptr);
        char bytes[16];
        ready = {client, POLLIN, 0};
        if (::poll(&ready, 1, 10000) == 1) {
            const ssize_t got = ::recv(client, bytes, sizeof bytes, 0);
            // A failed recv returns -1, which is raised to 0 so that it does not become a huge
            // length.
            firstBytes.assign(bytes, static_cast<size_t>(std::max<ssize_t>(got, 0)));
        }
        ::close(client);
    });
    RawHttpServer server([&](const RawHttpServer::Request&) {
        return RawHttpServer::Answer("", 302, {"Location: " + secure + "/moved?x=1"});
    });
    HttpRequest request;
    request.SetServer(server.host());
    // The listener's thread closes the connection after reading a few bytes, which ends the
    // request.
    EXPECT_FALSE(request.Get("/old", "", false));  // nobody finishes the handshake
    // Joined before firstBytes is read, since the thread writes it without a lock.
    tlsEnd.join();
    ::close(listener);
    ASSERT_FALSE(firstBytes.empty()) << "the redirect to " << secure << " was not followed";
    EXPECT_EQ(firstBytes[0], '\x16');  // a TLS handshake record: the client hello
}

TEST(HttpRequest, TheDefaultLimitsLieFarAboveAnyRealAnswer) {
    const HttpRequest request;
    // These hold for a request on which SetLimits was not called; the tests below set far smaller
    // ones to reach them quickly.
    EXPECT_EQ(request.limits().maxAnswerBytes, size_t{16} * 1024 * 1024);
    EXPECT_EQ(request.limits().deadline, std::chrono::minutes{2});
}

TEST(HttpRequest, AnAnswerPastTheSizeCapFailsAndTheNextOneIsWhole) {
    // One byte over the cap of 65536 set below.
    const std::string tooLong(64 * 1024 + 1, 'x');
    // Lets the test change the answer between requests while the server's responder reads it.
    testing::SharedText body = tooLong;
    RawHttpServer server(
        [&](const RawHttpServer::Request&) { return RawHttpServer::Answer(body.get()); });
    HttpRequest request;
    request.SetServer(server.host());
    request.SetLimits({64 * 1024, std::chrono::seconds{30}});
    EXPECT_FALSE(request.Get("/", "", true));
    EXPECT_FALSE(request.Post("/api/", "a=1", "", false));
    // What arrived before the failure stays countable, but no more than the cap is ever held.
    EXPECT_LE(request.bytesReceived(), size_t{64} * 1024);

    // Exactly at the cap is still an answer.
    body = std::string(64 * 1024, 'y');
    ASSERT_TRUE(request.Get("/", "", true));
    EXPECT_EQ(request.bodyView(), body.get());
}

TEST(HttpRequest, AnAnswerThatTricklesPastTheDeadlineFails) {
    // A byte every 50 ms never stalls for the minute the stall rule waits, but the whole
    // answer would take ten seconds.
    RawHttpServer server(Always(RawHttpServer::Answer(std::string(200, 'z'))));
    server.SetPace(1, std::chrono::milliseconds{50});
    HttpRequest request;
    request.SetServer(server.host());
    // The cap of 1024 is well above the 200 bytes of the answer, so only the deadline can end this
    // request.
    request.SetLimits({1024, std::chrono::milliseconds{500}});
    EXPECT_FALSE(request.Get("/", "", true));
    EXPECT_LT(request.bytesReceived(), 200u);
    EXPECT_EQ(DescribeFailure(request), "连接超时");
}

// Sets an environment variable for one scope and puts back what was there.
class ScopedEnvironment {
public:
    // Only the pointer to the name is kept, so the name must outlive this object; string literals
    // do.
    ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
        // The old value is copied into a string first, because setenv may invalidate the pointer
        // from getenv.
        if (const char* old = ::getenv(name)) {
            saved_ = old;
        }
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        if (saved_) {
            ::setenv(name_, saved_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    // A copy would restore the variable a second time, at the wrong moment.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name_;
    // Empty when the variable was not set, which differs from set to an empty string: one is unset
    // again, the other is put back.
    std::optional<std::string> saved_;
};

std::string ClosedPortHost() {
    RawHttpServer server(Always(""));
    return server.host();  // nobody listens there once the server is gone
}

TEST(HttpRequest, TellsWhyARequestFailed) {
    using Failure = HttpRequest::Failure;
    struct Case {
        const char* name;
        std::string answer;
        std::string proxy;  // http_proxy for the request, empty for none
        bool toClosedPort;
        Failure failure;
        std::string description;
    };
    const std::string closed = ClosedPortHost();
    // Status 407 counts as a proxy refusal even though this case uses no proxy, so the status
    // alone decides. A proxy that cannot be reached is told apart from a server that cannot,
    // though nobody listens in either case. The 2048-byte answer exceeds the 1024-byte limit set
    // in the loop.
    const Case cases[] = {
        {"answered", RawHttpServer::Answer("ok"), "", false, Failure::kNone, ""},
        {"server error", RawHttpServer::Answer("boom", 503), "", false, Failure::kHttpStatus,
         "服务器回答错误（HTTP 503）"},
        {"reset", "", "", false, Failure::kConnectionLost, "连接中断"},
        {"too large", RawHttpServer::Answer(std::string(2048, 'x')), "", false,
         Failure::kAnswerTooLarge, "服务器的回答过长"},
        {"proxy wants a login", RawHttpServer::Answer("", 407), "", false, Failure::kProxyRefused,
         "代理服务器拒绝连接"},
        {"nobody listens", "", "", true, Failure::kCannotConnect, "无法连接到服务器"},
        {"proxy not listening", "", "http://" + closed, false, Failure::kProxyRefused,
         "代理服务器拒绝连接"},
    };
    for (const auto& c : cases) {
        RawHttpServer server(Always(c.answer));
        // Set before the request is made and undone at the end of each round, so one case's proxy
        // does not leak into the next.
        ScopedEnvironment proxy("http_proxy", c.proxy);
        ScopedEnvironment exceptions("no_proxy", "");
        HttpRequest request;
        request.SetServer(c.toClosedPort ? closed : server.host());
        request.SetLimits({1024, std::chrono::seconds{30}});
        // Get succeeds exactly when the reason is kNone, so the two can be relied on together.
        EXPECT_EQ(request.Get("/", "", true), c.failure == Failure::kNone) << c.name;
        EXPECT_EQ(request.failure(), c.failure) << c.name;
        EXPECT_EQ(DescribeFailure(request), c.description) << c.name;
    }
}

TEST(HttpRequest, AnAbandonedRequestEndsWithoutItsAnswerAndLaterOnesAreNotSent) {
    // Forty seconds of answer, a byte every 200 ms.
    RawHttpServer server(Always(RawHttpServer::Answer(std::string(200, 'z'))));
    server.SetPace(1, std::chrono::milliseconds{200});
    HttpRequest request;
    request.SetServer(server.host());
    // Starts as true, so the false found later can only come from the worker's Get.
    std::atomic<bool> answered = true;
    const auto start = std::chrono::steady_clock::now();
    std::thread worker([&] { answered = request.Get("/", "", true); });
    // Gives the request time to reach the server; the count of 1 at the end depends on it having
    // been sent.
    std::this_thread::sleep_for(std::chrono::milliseconds{300});
    request.Abandon();
    worker.join();
    EXPECT_FALSE(answered);
    EXPECT_EQ(request.failure(), HttpRequest::Failure::kAbandoned);
    // Half of the forty seconds the answer needs, so waiting it out would fail while a slow
    // machine still passes.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds{20});

    // Abandoning lasts: the object refuses later requests at once, and the server's count stays at
    // 1.
    EXPECT_FALSE(request.Get("/again", "", true));
    EXPECT_EQ(request.failure(), HttpRequest::Failure::kAbandoned);
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST(RequestWithToken, AppendsTheCurrentTokenAndUsesTheVerb) {
    RawHttpServer server(Always(RawHttpServer::Answer("\xb4\xf0\xb0\xb8")));  // GBK
    PlatformSession session;
    ApiClient action(session);
    std::string out;
    ASSERT_TRUE(RequestWithToken(action, server.host(), "/check?uin=1", "", out, false, {}));
    EXPECT_EQ(out, "答案");
    // The token is read from the session at each call, so the existing client uses the new one
    // without being rebuilt.
    session.SetToken(193485963);
    ASSERT_TRUE(RequestWithToken(action, server.host(), "/cgi", "", out, true, "k=v"));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    // A fresh session's token is 0. It is joined with "&" because this path has a query, while
    // "/cgi" gets "?".
    EXPECT_EQ(requests[0].requestLine(), "GET /check?uin=1&g_tk=0 HTTP/1.0");
    EXPECT_EQ(requests[1].requestLine(), "POST /cgi?g_tk=193485963 HTTP/1.0");
    EXPECT_EQ(requests[1].body, "k=v");
}

}  // namespace
}  // namespace kelvarin
