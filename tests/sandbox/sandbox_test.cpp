// The sandbox as a server: dispatch by host as origin and as proxy, its journal, its life.
#include "sandbox.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

#include "raw_http.h"

namespace kelvarin::sandbox {
namespace {

using test::Exchange;
using test::HttpAnswer;
using test::OriginGet;
using test::ProxyGet;

// Answers "/echo" with what it was told, and throws on "/boom".
class EchoService : public Service {
public:
    std::vector<std::string> Hosts() const override { return {"game.example.net"}; }
    bool Handle(const Request& request, Response& response) override {
        if (request.path == "/boom") {
            throw std::runtime_error("boom");
        }
        if (request.path != "/echo") {
            return false;
        }
        response.contentType = "text/plain";
        response.body = request.method + " " + request.host + " " + request.path;
        for (const auto& [name, value] : request.params) {
            response.body += " " + name + "=" + value;
        }
        for (const auto& [name, value] : request.cookies) {
            response.body += " cookie:" + name + "=" + value;
        }
        return true;
    }
};

SandboxOptions QuietOptions() {
    SandboxOptions options;
    options.port = 0;
    options.quiet = true;
    return options;
}

class SandboxTest : public ::testing::Test {
protected:
    void SetUp() override {
        sandbox_.AddService(std::make_unique<EchoService>());
        ASSERT_TRUE(sandbox_.Start());
        port_ = sandbox_.port();
    }

    Sandbox sandbox_{QuietOptions()};
    int port_ = 0;
};

TEST_F(SandboxTest, DispatchesByHostAsOriginAndAsProxy) {
    struct Case {
        const char* name;
        std::string request;
        int status;
        std::string body;  // the answer begins with this
    };
    const std::string loopback = "127.0.0.1:" + std::to_string(port_);
    const Case cases[] = {
        {"origin, service host",
         "GET /echo?a=1&b=%E4%B8%AD HTTP/1.0\r\nHost: game.example.net\r\n\r\n", 200,
         "GET game.example.net /echo a=1 b=中"},
        {"proxy, service host", "GET http://GAME.example.net:8080/echo?a=1 HTTP/1.0\r\n\r\n", 200,
         "GET game.example.net /echo a=1"},
        {"proxy target wins over the Host header",
         "GET http://game.example.net/echo HTTP/1.0\r\nHost: check.ptlogin2.qq.com\r\n\r\n", 200,
         "GET game.example.net /echo"},
        {"loopback host is offered to every service",
         "GET /echo HTTP/1.0\r\nHost: " + loopback + "\r\n\r\n", 200, "GET 127.0.0.1 /echo"},
        {"loopback host reaches the login too",
         "GET /check?uin=10001 HTTP/1.0\r\nHost: localhost\r\n\r\n", 200, "ptui_checkVC('0'"},
        {"unknown host is offered to every service",
         "GET http://unknown.example/echo HTTP/1.0\r\n\r\n", 200, "GET unknown.example /echo"},
        {"no Host header at all", "GET /check?uin=10002 HTTP/1.0\r\n\r\n", 200, "ptui_checkVC('1'"},
        {"login host", "GET /check?uin=10001 HTTP/1.0\r\nHost: check.ptlogin2.qq.com:80\r\n\r\n",
         200, "ptui_checkVC('0'"},
        {"login host through the proxy",
         "GET http://check.ptlogin2.qq.com/check?uin=10001 HTTP/1.0\r\n\r\n", 200,
         "ptui_checkVC('0'"},
        {"a claimed host is not offered to other services",
         "GET /check?uin=10001 HTTP/1.0\r\nHost: game.example.net\r\n\r\n", 404, ""},
        {"nor through the proxy", "GET http://ptlogin2.qq.com/echo HTTP/1.0\r\n\r\n", 404, ""},
        {"unknown path", "GET /nothing HTTP/1.0\r\nHost: " + loopback + "\r\n\r\n", 404, ""},
        {"form body",
         "POST /echo?q=1 HTTP/1.0\r\nHost: game.example.net\r\nContent-Type: "
         "application/x-www-form-urlencoded\r\nContent-Length: 14\r\n\r\nx=1&y=%41+B&z=",
         200, "POST game.example.net /echo q=1 x=1 y=A B z="},
        {"cookies",
         "GET /echo HTTP/1.0\r\nHost: game.example.net\r\nCookie: uin=o0000010001; "
         "skey=@abc\r\n\r\n",
         200, "GET game.example.net /echo cookie:skey=@abc cookie:uin=o0000010001"},
        {"a throwing service", "GET /boom HTTP/1.0\r\nHost: game.example.net\r\n\r\n", 500, ""},
        {"and the server still answers", "GET /echo HTTP/1.0\r\nHost: game.example.net\r\n\r\n",
         200, "GET game.example.net /echo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpAnswer answer = Exchange(port_, c.request);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.body.substr(0, c.body.size()), c.body);
    }
}

TEST_F(SandboxTest, JournalRecordsRequestsAsSent) {
    sandbox_.ClearRequests();
    ProxyGet(port_, "http://check.ptlogin2.qq.com/check?uin=10001&g_tk=0", "X-Flash: 10\r\n");
    Exchange(port_,
             "POST /echo HTTP/1.0\r\nHost: game.example.net\r\nContent-Type: "
             "application/x-www-form-urlencoded\r\nContent-Length: 3\r\n\r\na=1");

    std::vector<RecordedRequest> requests = sandbox_.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].version, "HTTP/1.0");
    EXPECT_EQ(requests[0].host, "check.ptlogin2.qq.com");
    EXPECT_EQ(requests[0].target, "http://check.ptlogin2.qq.com/check?uin=10001&g_tk=0");
    EXPECT_EQ(requests[0].status, 200);
    std::pair<std::string, std::string> flash("X-Flash", "10");
    EXPECT_NE(std::find(requests[0].headers.begin(), requests[0].headers.end(), flash),
              requests[0].headers.end());
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].target, "/echo");
    EXPECT_EQ(requests[1].body, "a=1");

    sandbox_.ClearRequests();
    EXPECT_TRUE(sandbox_.Requests().empty());
}

TEST(SandboxJournal, KeepsOnlyTheNewestRequests) {
    SandboxOptions options = QuietOptions();
    options.journalLimit = 3;
    Sandbox sandbox(options);
    ASSERT_TRUE(sandbox.Start());
    for (int i = 0; i < 5; ++i) {
        OriginGet(sandbox.port(), "localhost", "/nothing?i=" + std::to_string(i));
    }
    std::vector<RecordedRequest> requests = sandbox.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests.front().target, "/nothing?i=2");
    EXPECT_EQ(requests.back().target, "/nothing?i=4");
}

TEST(SandboxLife, StartsStopsAndRefusesATakenPort) {
    Sandbox first(QuietOptions());
    ASSERT_TRUE(first.Start());
    const int port = first.port();
    ASSERT_GT(port, 0);

    SandboxOptions same = QuietOptions();
    same.port = port;
    Sandbox second(same);
    EXPECT_FALSE(second.Start());
    second.Stop();

    first.Stop();
    first.Stop();
    EXPECT_EQ(OriginGet(port, "localhost", "/check?uin=1").status, 0);  // nobody listens

    ASSERT_TRUE(first.Start());
    EXPECT_EQ(OriginGet(first.port(), "localhost", "/check?uin=1").status, 200);
    // The destructor stops it.
}

TEST(SandboxLife, ServesManyClientsAtOnce) {
    Sandbox sandbox(QuietOptions());
    ASSERT_TRUE(sandbox.Start());
    std::atomic<int> answered{0};
    std::vector<std::thread> clients;
    for (int t = 0; t < 8; ++t) {
        clients.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                const std::string uin = t % 2 == 0 ? "10001" : "10002";
                if (i % 5 == 0) {
                    OriginGet(sandbox.port(), LoginService::kCaptchaHost,
                              "/getimage?aid=46000101&uin=" + uin + "&r=0.1&vc_type=x");
                }
                HttpAnswer answer =
                    OriginGet(sandbox.port(), LoginService::kCheckHost, "/check?uin=" + uin);
                answered += answer.status == 200 ? 1 : 0;
            }
        });
    }
    for (std::thread& client : clients) {
        client.join();
    }
    EXPECT_EQ(answered.load(), 160);
    sandbox.Stop();
}

// Connects to the sandbox; with a request, sends it and reads the answer until the server
// closes or `patience` passes without a byte.
class Client {
public:
    explicit Client(int port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ =
            fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~Client() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool Send(const std::string& bytes) {
        return connected_ && ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
                                 static_cast<ssize_t>(bytes.size());
    }

    std::string Receive(std::chrono::seconds patience) {
        timeval wait{static_cast<time_t>(patience.count()), 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        std::string answer;
        char buffer[4096];
        ssize_t got = 0;
        while ((got = ::recv(fd_, buffer, sizeof buffer, 0)) > 0) {
            answer.append(buffer, static_cast<size_t>(got));
        }
        return answer;
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

TEST(SandboxLife, HalfOpenConnectionsDoNotStallOtherClients) {
    Sandbox sandbox(QuietOptions());
    ASSERT_TRUE(sandbox.Start());
    // Each sends the start of a request and then nothing: the server waits for the rest.
    std::vector<std::unique_ptr<Client>> idle;
    for (int i = 0; i < 16; ++i) {
        idle.push_back(std::make_unique<Client>(sandbox.port()));
        ASSERT_TRUE(idle.back()->Send("GET /check?uin=10001 HTTP/1.0\r\nHost: "));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    // Patience shorter than the library's usual read time-out, which would otherwise free
    // the few workers the idle connections hold.
    Client client(sandbox.port());
    ASSERT_TRUE(client.Send("GET /check?uin=10001 HTTP/1.0\r\nHost: " +
                            std::string(LoginService::kCheckHost) + "\r\n\r\n"));
    const std::string answer = client.Receive(std::chrono::seconds{4});
    EXPECT_EQ(answer.rfind("HTTP/1.", 0), 0u) << answer;
    EXPECT_NE(answer.find(" 200 "), std::string::npos) << answer;
    sandbox.Stop();
}

// Several hundred clients trickle their requests a byte at a time, each well inside the
// per-read time-out: none may keep a normal client waiting, and none outlives the deadline
// on a request's head. A server that made the normal client wait for a worker would answer it
// only once the deadline freed one; its patience ends before that, and leaves room for a
// slow machine (or a sanitizer) to start a worker for each of the hundreds first.
TEST(SandboxLife, SlowSendersNeitherStallOthersNorOutliveTheHeadDeadline) {
    SandboxOptions options = QuietOptions();
    options.connectionLimits.headerDeadline = std::chrono::seconds{6};
    Sandbox sandbox(options);
    ASSERT_TRUE(sandbox.Start());
    const std::string request =
        "GET /check?uin=10001 HTTP/1.0\r\nHost: " + std::string(LoginService::kCheckHost) +
        "\r\n\r\n";
    std::vector<std::unique_ptr<Client>> slow;
    for (int i = 0; i < 300; ++i) {
        slow.push_back(std::make_unique<Client>(sandbox.port()));
        ASSERT_TRUE(slow.back()->Send(request.substr(0, 1)));
    }
    std::atomic<bool> stop{false};
    std::thread trickle([&] {
        for (size_t at = 1; at < 20 && !stop; ++at) {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            for (auto& client : slow) {
                client->Send(request.substr(at, 1));
            }
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    Client client(sandbox.port());
    ASSERT_TRUE(client.Send(request));
    const std::string answer = client.Receive(std::chrono::seconds{5});
    EXPECT_NE(answer.find(" 200 "), std::string::npos) << answer;

    // Still trickling when the deadline passes.
    const std::string late = slow.front()->Receive(std::chrono::seconds{8});
    stop = true;
    trickle.join();
    EXPECT_EQ(late.rfind("HTTP/1.1 408 ", 0), 0u) << late;
    sandbox.Stop();
}

TEST(SandboxLife, AnOversizedHeadIsRefused) {
    Sandbox sandbox(QuietOptions());
    ASSERT_TRUE(sandbox.Start());
    Client client(sandbox.port());
    const std::string start = "GET /check?uin=10001 HTTP/1.0\r\nX-Filler: ";
    // Exactly the limit, so that the server has read every byte before it answers.
    ASSERT_TRUE(
        client.Send(start + std::string(ConnectionLimits{}.headerBytes - start.size(), 'a')));
    const std::string answer = client.Receive(std::chrono::seconds{4});
    EXPECT_EQ(answer.rfind("HTTP/1.1 431 ", 0), 0u) << answer;
}

}  // namespace
}  // namespace kelvarin::sandbox
