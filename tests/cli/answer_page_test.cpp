// The answer page over real sockets: the token, the question's code, the answer handed to
// the waiting sign-in, and every kind of bad request a page open to a network meets.
#include "cli/answer_page.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <thread>

#include "cli/page_server.h"

namespace kelvarin::cli {
namespace {

using namespace std::chrono_literals;

// An HTTP answer taken apart. Status 0 means that no complete head arrived, so a failed connection
// shows up as a wrong status in the caller's comparison.
struct Reply {
    int status = 0;
    std::string head;
    std::string body;
    std::string Header(const std::string& name) const {
        // The search begins with the line break before the name, so a name cannot match in the
        // middle of a line or inside a value. The name must match in case too. A missing header
        // and an empty one both give an empty string.
        const std::size_t at = head.find("\r\n" + name + ": ");
        if (at == std::string::npos) {
            return {};
        }
        // The 4 stands for the line break before the name and the colon and space after it. For
        // "Location" the value begins 12 characters after the match.
        const std::size_t start = at + name.size() + 4;
        return head.substr(start, head.find("\r\n", start) - start);
    }
};

// Sends the bytes as they are and reads the answer until the server closes.
Reply Exchange(int port, const std::string& request, std::chrono::milliseconds pause = 0ms) {
    // Each call opens a connection of its own to the loopback address, so no state passes from one
    // request to the next through the socket.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return {};
    }
    std::size_t sent = 0;
    while (sent < request.size()) {
        // The server may refuse a request and close before it has read everything, as with the
        // oversized ones. MSG_NOSIGNAL turns the SIGPIPE that would end the test process into an
        // error return, and the loop then goes on to read whatever answer was sent.
        const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            break;
        }
        sent += static_cast<std::size_t>(n);
    }
    std::this_thread::sleep_for(pause);
    std::string bytes;
    char chunk[4096];
    for (;;) {
        pollfd watched{fd, POLLIN, 0};
        // After 20 seconds of silence the reading ends with what has come so far, so a server that
        // neither answers nor closes cannot hang the test for good.
        if (::poll(&watched, 1, 20000) <= 0) {
            break;
        }
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) {
            break;
        }
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    Reply reply;
    const std::size_t end = bytes.find("\r\n\r\n");
    // "HTTP/1.1 200" is 12 characters long, with the status in the three from position 9. Anything
    // shorter, or without the blank line after the head, is returned as status 0.
    if (bytes.size() < 12 || end == std::string::npos) {
        return reply;
    }
    reply.status = std::stoi(bytes.substr(9, 3));
    // The line break that ends the last header stays in the head, so Header finds the end of that
    // value like any other.
    reply.head = bytes.substr(0, end + 2);
    reply.body = bytes.substr(end + 4);
    return reply;
}

// The extra text must consist of whole header lines, each with its own line break at the end,
// since the blank line that closes the head follows directly.
std::string Get(const std::string& target, const std::string& extra = {}) {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + "\r\n";
}

// The length is computed from the body, so it is right in bytes for UTF-8 too. Cases that need a
// wrong or missing length write their request by hand.
std::string Post(const std::string& target, const std::string& body,
                 const std::string& extra = {}) {
    return "POST " + target +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
           "application/x-www-form-urlencoded\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n" + extra + "\r\n" + body;
}

// Runs a real server on the loopback address in front of a page whose clock is set by hand. Ask
// plays the sign-in on a second thread, while the test body plays the browser through Exchange.
class AnswerPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        // Port 0 lets the system choose a free port, so runs side by side do not collide. The
        // number chosen is read back from the end of the server's URL.
        server_ = PageServer::Bind(ListenAddress{"127.0.0.1", 0}, error);
        ASSERT_TRUE(server_) << error;
        server_->Start([this](const PageRequest& request) { return page_.Handle(request); });
        const std::string url = server_->Url();
        port_ = std::stoi(url.substr(url.rfind(':') + 1));
    }
    void TearDown() override {
        desk_.Close();
        server_->Stop();
    }

    // A sign-in waiting on the desk for the answer, as the runner's does.
    std::future<std::optional<std::string>> Ask(const std::string& image) {
        // A repeated question opens the desk again. The wrong-answer test counts on the code
        // staying the same until the question is settled.
        code_ = desk_.Open();
        auto asked = std::async(std::launch::async, [this, image] {
            return desk_.Ask(10002, image, [this] {
                ++anotherImages_;
                return std::string("\x89PNG another");
            });
        });
        // Waits up to about five seconds for the question to show on the desk, since the asking
        // thread may not have got there when this one goes on. The image is compared as well, so
        // that an earlier question under the same code is not taken for the new one.
        for (int i = 0; i < 5000; ++i) {
            const auto view = desk_.Look(code_);
            if (view && view->awaitingAnswer && view->image == image) {
                break;
            }
            std::this_thread::sleep_for(1ms);
        }
        return asked;
    }

    // The page reads this value as its time, so its rate limits see time pass just when a test
    // moves it. Page and server are declared after the members they use, which makes them go first
    // on destruction.
    std::chrono::steady_clock::time_point now_{std::chrono::hours{1}};
    notify::QuestionDesk desk_;
    AnswerPage page_{desk_, "the-page-token", [this] { return now_; }};
    std::unique_ptr<PageServer> server_;
    int port_ = 0;
    std::string code_;
    // Atomic because the callback that counts may run on another thread than the test that reads
    // the number.
    std::atomic<int> anotherImages_{0};
};

TEST_F(AnswerPageTest, TheTokenOpensTheOpenQuestionAndNothingElseDoes) {
    auto asked = Ask("\x89PNG first");
    const Reply front = Exchange(port_, Get("/"));
    EXPECT_EQ(front.status, 200);
    EXPECT_NE(front.body.find("name=\"token\""), std::string::npos);
    EXPECT_EQ(front.body.find("10002"), std::string::npos);  // nothing said before the token

    // Three wrong tokens in a row still get 403, and the right one is accepted after them: the
    // limit leaves room for a few mistakes.
    EXPECT_EQ(Exchange(port_, Post("/open", "token=wrong")).status, 403);
    EXPECT_EQ(Exchange(port_, Post("/open", "")).status, 403);
    EXPECT_EQ(Exchange(port_, Get("/", "Authorization: Bearer wrong\r\n")).status, 403);
    const Reply opened = Exchange(port_, Post("/open", "token=the-page-token"));
    EXPECT_EQ(opened.status, 303);
    EXPECT_EQ(opened.Header("Location"), "/answer?code=" + code_);
    EXPECT_EQ(
        Exchange(port_, Get("/", "Authorization: Bearer the-page-token\r\n")).Header("Location"),
        "/answer?code=" + code_);
    // Guessing tokens is slowed down: after a few wrong ones, 429.
    int refused = 0;
    // The page's clock stands still here, so no allowance grows back between the guesses. Up to
    // two of the six may still get through to a 403.
    for (int i = 0; i < 6; ++i) {
        refused += Exchange(port_, Post("/open", "token=guess")).status == 429 ? 1 : 0;
    }
    EXPECT_GE(refused, 4);
    // The future from std::async waits in its destructor for the asking thread, so the desk is
    // closed while the question is still open.
    desk_.Close();
}

TEST_F(AnswerPageTest, TheCodeShowsTheImageTakesTheAnswerAndIsSpentAfter) {
    auto asked = Ask("\x89PNG first");
    const Reply page = Exchange(port_, Get("/answer?code=" + code_));
    ASSERT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("帐号 10002"), std::string::npos);
    EXPECT_NE(page.body.find("name=\"viewport\""), std::string::npos);
    EXPECT_NE(page.body.find("/answer/image?code=" + code_), std::string::npos);
    EXPECT_EQ(page.Header("Set-Cookie"), "");
    EXPECT_EQ(page.Header("Cache-Control"), "no-store");
    EXPECT_EQ(page.Header("Referrer-Policy"), "same-origin");
    const Reply image = Exchange(port_, Get("/answer/image?code=" + code_));
    EXPECT_EQ(image.Header("Content-Type"), "image/png");
    EXPECT_EQ(image.body, "\x89PNG first");

    // "换一张": the sign-in fetches another image.
    EXPECT_EQ(Exchange(port_, Post("/answer/another", "code=" + code_)).status, 303);
    // Count and image are read straight after the reply, so the post may not answer before the new
    // image is on the desk.
    EXPECT_EQ(anotherImages_.load(), 1);
    EXPECT_EQ(Exchange(port_, Get("/answer/image?code=" + code_)).body, "\x89PNG another");

    // A wrong answer: the sign-in asks again under the same code, and the page says so.
    std::thread verdict([&] {
        // get() returns once the post below has delivered its answer. The thread then asks again,
        // and the main thread touches the future and the code only after the join.
        EXPECT_EQ(asked.get(), "WRNG");
        asked = Ask("\x89PNG second");
    });
    const Reply wrong = Exchange(port_, Post("/answer", "code=" + code_ + "&answer=WRNG"));
    verdict.join();
    EXPECT_EQ(wrong.status, 303);
    // Follows the redirect when one is given, and otherwise loads the answer page by its code.
    // Either way the page must carry the message.
    EXPECT_NE(Exchange(port_, wrong.Header("Location").empty() ? Get("/answer?code=" + code_)
                                                               : Get(wrong.Header("Location")))
                  .body.find("验证码有误, 请重新输入"),
              std::string::npos);

    // The right one: the sign-in is done and spends the code.
    std::thread done([&] {
        // Settling after the answer is what tells the waiting page that it was right, so the post
        // has to run at the same time as this thread.
        EXPECT_EQ(asked.get(), "GZLV");
        desk_.Settle();
    });
    // A plus sign stands for a space in a form body, so the page receives " GZLV " and must trim
    // it before handing it on.
    const Reply right = Exchange(port_, Post("/answer", "code=" + code_ + "&answer=+GZLV+"));
    done.join();
    EXPECT_EQ(right.status, 200);
    EXPECT_NE(right.body.find("验证码正确"), std::string::npos);
    // A spent code gets 410 and a code that was never given out gets 404. The second reply must
    // not name the account.
    const Reply reused = Exchange(port_, Post("/answer", "code=" + code_ + "&answer=GZLV"));
    EXPECT_EQ(reused.status, 410);
    EXPECT_EQ(Exchange(port_, Get("/answer?code=" + code_)).status, 410);
    const Reply unknown = Exchange(port_, Get("/answer?code=00000000000000000000000000000000"));
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(unknown.body.find("10002"), std::string::npos);
}

TEST_F(AnswerPageTest, BadRequestsGetAClearAnswerAndLeaveTheQuestionAlone) {
    auto asked = Ask("\x89PNG first");
    const std::string answer = "code=" + code_ + "&answer=ABCD";
    struct Case {
        const char* what;
        std::string request;
        int status;
        const char* says;
    };
    // Each case gives a request, its status and a piece of the reply's text. The 10 MB post sends
    // just 64 KiB of what it declares, so the refusal has to rest on the declared length. The
    // foreign origin that begins with the page's own address catches a comparison by prefix.
    const Case cases[] = {
        {"a post from another site", Post("/answer", answer, "Origin: http://evil.example\r\n"),
         403, "跨站提交被拒绝"},
        {"a post a browser marks cross-site",
         Post("/answer", answer, "Sec-Fetch-Site: cross-site\r\n"), 403, "跨站提交被拒绝"},
        {"a token posted from another site",
         Post("/open", "token=the-page-token", "Origin: null\r\n"), 403, "跨站提交被拒绝"},
        {"an origin that is not the page's",
         Post("/answer", answer, "Origin: http://127.0.0.1.evil.example\r\n"), 403,
         "跨站提交被拒绝"},
        {"an answer of 10 MB",
         "POST /answer HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 10485760\r\n\r\n" +
             std::string(65536, 'A'),
         413, "larger than 8 KiB"},
        {"a head over 16 KiB", Get("/", "X-Filler: " + std::string(17000, 'x') + "\r\n"), 431,
         "16 KiB"},
        {"more than 100 header lines",
         [] {
             std::string lines;
             // These 101 lines exceed the limit of 100 even before the Host line is counted.
             for (int i = 0; i < 101; ++i) {
                 lines += "X-Line-" + std::to_string(i) + ": 1\r\n";
             }
             return Get("/", lines);
         }(),
         431, "100 header lines"},
        {"a chunked body",
         "POST /answer HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
         501, "Content-Length"},
        {"a post without its length", "POST /answer HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 411,
         "Content-Length"},
        {"an answer longer than a captcha's",
         Post("/answer", "code=" + code_ + "&answer=" + std::string(40, 'A')), 400, "验证码太长"},
        {"an answer too short", Post("/answer", "code=" + code_ + "&answer=AB"), 400,
         "请输入正确的验证码！"},
        {"another method", "PUT /answer HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n",
         405, "GET"},
        {"not HTTP", "HELLO\r\n\r\n", 400, "not an HTTP request"},
        {"a header line without a name", Get("/", ": no name\r\n"), 400, "not an HTTP request"},
        {"a request line over 16 KiB", Get("/" + std::string(17000, 'a')), 414, "16 KiB"},
        {"another version of HTTP", "GET / HTTP/2.0\r\nHost: 127.0.0.1\r\n\r\n", 505, "HTTP/1.1"},
    };
    for (const Case& c : cases) {
        now_ += 1min;  // no rate limit in the way
        const Reply reply = Exchange(port_, c.request);
        EXPECT_EQ(reply.status, c.status) << c.what;
        EXPECT_NE(reply.body.find(c.says), std::string::npos) << c.what << ": " << reply.body;
        EXPECT_EQ(reply.body.find("the-page-token"), std::string::npos) << c.what;
    }
    // A timeout at zero wait means the asking thread is still waiting, so none of the refused
    // requests reached the question.
    EXPECT_EQ(asked.wait_for(0ms), std::future_status::timeout) << "an answer got through";

    // A flood of answers: a few go through, then 429 with the time to wait.
    int tooMany = 0;
    std::string retry;
    // The clock no longer moves, so the allowance runs out. The answers are too short to be
    // accepted, yet they count toward the limit, and at most three of the six may pass it.
    for (int i = 0; i < 6; ++i) {
        const Reply reply = Exchange(port_, Post("/answer", "code=" + code_ + "&answer=AB"));
        if (reply.status == 429) {
            ++tooMany;
            retry = reply.Header("Retry-After");
        }
    }
    EXPECT_GE(tooMany, 3);
    EXPECT_FALSE(retry.empty());
    desk_.Close();
}

// A head that never ends holds a worker for the deadline only.
TEST_F(AnswerPageTest, AStalledHeadIsCutAtTheDeadline) {
    const auto started = std::chrono::steady_clock::now();
    // The blank line is left out, so the server keeps waiting for more of the head. Its deadline
    // has to fall within the 20 seconds of silence that Exchange allows, or the status would be 0
    // instead of 408.
    const Reply reply = Exchange(port_, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    EXPECT_EQ(reply.status, 408);
    EXPECT_LT(std::chrono::steady_clock::now() - started,
              std::chrono::seconds{PageServer::kDeadlineSeconds + 10});
}

}  // namespace
}  // namespace kelvarin::cli
