/*
 * Logs in through HttpRequest against a local server and checks which cookies the session's store
 * then reads back, sends and turns into a token. The server acts as the HTTP proxy, so requests
 * for different host names all reach it. Its login answer sets the cookies, and its other answers
 * echo the Cookie header they received, which makes the response text a record of what was sent.
 * Tests therefore log in first and look at later requests or reads.
 */
#include "transport/cookie_store.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <thread>

#include "raw_http_server.h"
#include "transport/gtk.h"
#include "transport/http_request.h"
#include "transport/platform_session.h"
#include "transport/services.h"

namespace kelvarin {
namespace {

using testing::RawHttpServer;

// Requests go through the test server as a proxy, so that they can name real-looking hosts
// and the cookie store's domain rules come into play.
class CookieStoreTest : public ::testing::Test {
protected:
    PlatformSession session_;

    // Runs after the members are built, so the server's address is known. The empty no_proxy keeps
    // an inherited exception list from sending a request past the proxy.
    void SetUp() override {
        ::setenv("http_proxy", ("http://" + server_.host()).c_str(), 1);
        ::setenv("no_proxy", "", 1);
    }
    void TearDown() override { ::unsetenv("http_proxy"); }

    static std::string Respond(const RawHttpServer::Request& request) {
        const std::string target = request.target();
        // Searched for rather than compared, since a proxied request line carries the full URL,
        // not just the path.
        if (target.find("/login") != std::string::npos) {
            return RawHttpServer::Answer(
                "ptuiCB('0')", 200,
                {"Set-Cookie: skey=@Zx9aBcDeF; Domain=qq.com; Path=/",
                 "Set-Cookie: uin=o0000010001; Domain=qq.com; Path=/",
                 "Set-Cookie: deep=inner; Domain=qq.com; Path=/deep",
                 "Set-Cookie: deep=outer; Domain=qq.com; Path=/",
                 "Set-Cookie: gone=1; Domain=qq.com; Path=/; Expires=Thu, 01 Jan 1998 00:00:00 GMT",
                 "Set-Cookie: hostonly=1; Path=/"});
        }
        std::string cookies;
        for (const auto& line : request.headerLines()) {
            if (line.rfind("Cookie: ", 0) == 0) {
                // Skips the 8 characters of "Cookie: ", leaving the name=value pairs.
                cookies = line.substr(8);
            }
        }
        return RawHttpServer::Answer(cookies);
    }

    RawHttpServer server_{Respond};
};

TEST_F(CookieStoreTest, ACookieSetByOneHostIsReadUnderAnotherOfItsDomain) {
    HttpRequest request(session_.cookies());
    request.SetServer("ptlogin2.qq.com");
    ASSERT_TRUE(request.Get("/login?u=1", "", false));

    // The cookie's Domain is the parent qq.com, so a sibling or deeper host may read it. Read
    // returns the pair with its name, or empty text when nothing matches.
    EXPECT_EQ(session_.cookies().Read("http://check.ptlogin2.qq.com", "skey"), "skey=@Zx9aBcDeF");
    EXPECT_EQ(session_.cookies().Read("http://qq.com/", "uin"), "uin=o0000010001");
    EXPECT_EQ(session_.cookies().Read("http://check.ptlogin2.qq.com", "gone"), "");  // expired
    // Sharing the last letters is not enough: the domain has to match at a dot, and at the end of
    // the host name.
    EXPECT_EQ(session_.cookies().Read("http://notqq.com/", "skey"), "");
    EXPECT_EQ(session_.cookies().Read("http://qq.com.evil.test/", "skey"), "");
    EXPECT_EQ(session_.cookies().Read("http://ptlogin2.qq.com/", "hostonly"), "hostonly=1");
    // Set without a Domain, this cookie belongs to the exact host that sent it, so even a
    // subdomain gets nothing.
    EXPECT_EQ(session_.cookies().Read("http://check.ptlogin2.qq.com/", "hostonly"), "");
    // The most specific path wins, and a path cookie stays within its path.
    EXPECT_EQ(session_.cookies().Read("http://qq.com/deep/x", "deep"), "deep=inner");
    // "/deeper" starts with "/deep" but not at a slash, so the inner cookie does not apply and the
    // one for "/" is found.
    EXPECT_EQ(session_.cookies().Read("http://qq.com/deeper", "deep"), "deep=outer");
    // Cookies are not separated by port.
    EXPECT_EQ(session_.cookies().Read("http://qq.com:8080/", "skey"), "skey=@Zx9aBcDeF");
}

TEST_F(CookieStoreTest, EveryThreadsRequestsCarryTheSession) {
    HttpRequest login(session_.cookies());
    login.SetServer("ptlogin2.qq.com");
    ASSERT_TRUE(login.Get("/login", "", false));

    std::string seen;
    std::thread other([this, &seen] {
        HttpRequest request(session_.cookies());
        request.SetServer("appframe.qzone.qq.com");
        // On failure seen stays empty, and the checks after the join report it.
        if (request.Get("/frame", "", false)) {
            seen = request.responseText();
        }
    });
    other.join();
    EXPECT_NE(seen.find("skey=@Zx9aBcDeF"), std::string::npos) << seen;
    EXPECT_NE(seen.find("uin=o0000010001"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("gone="), std::string::npos) << seen;
}

TEST_F(CookieStoreTest, TheSkeyCookieFeedsTheToken) {
    // With no cookie the read gives empty text and sets the token to the hash of that, 5381.
    EXPECT_EQ(session_.ReadSkeyCookie(), "");
    EXPECT_EQ(session_.token(), 5381);

    HttpRequest login(session_.cookies());
    login.SetServer("ptlogin2.qq.com");
    ASSERT_TRUE(login.Get("/login", "", false));
    // The read drops the "skey=" that Read would return, stores the value and recomputes the token
    // from it.
    EXPECT_EQ(session_.ReadSkeyCookie(), "@Zx9aBcDeF");
    EXPECT_EQ(session_.skeyText(), "@Zx9aBcDeF");
    EXPECT_EQ(session_.token(), ComputeGtk("@Zx9aBcDeF"));
}

// Two accounts in one process: what one session's login sets is neither sent by nor read
// from the other's, a request of no account carries nobody's cookies, and clearing one
// store leaves the other's login in place.
TEST_F(CookieStoreTest, EachSessionKeepsItsCookiesToItself) {
    PlatformSession other;
    HttpRequest login(session_.cookies());
    login.SetServer("ptlogin2.qq.com");
    ASSERT_TRUE(login.Get("/login", "", false));

    // A failed request gives "(failed)", so it cannot pass for one that was sent without cookies.
    const auto cookiesSent = [](HttpRequest& request) {
        request.SetServer("appframe.qzone.qq.com");
        return request.Get("/frame", "", false) ? request.responseText() : std::string("(failed)");
    };
    HttpRequest othersRequest(other.cookies());
    EXPECT_EQ(cookiesSent(othersRequest), "");
    HttpRequest nobodys;
    EXPECT_EQ(cookiesSent(nobodys), "");
    EXPECT_EQ(other.cookies().Read("http://check.ptlogin2.qq.com", "skey"), "");
    EXPECT_EQ(other.ReadSkeyCookie(), "");
    EXPECT_EQ(session_.ReadSkeyCookie(), "@Zx9aBcDeF");

    // The own session is checked after this, to show that the clearing did not reach its store.
    other.cookies().Clear();
    HttpRequest ownRequest(session_.cookies());
    EXPECT_NE(cookiesSent(ownRequest).find("skey=@Zx9aBcDeF"), std::string::npos);
    session_.cookies().Clear();
    EXPECT_EQ(session_.cookies().Read("http://check.ptlogin2.qq.com", "skey"), "");
}

}  // namespace
}  // namespace kelvarin
