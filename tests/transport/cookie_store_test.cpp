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

    void SetUp() override {
        ClearCookies();
        ::setenv("http_proxy", ("http://" + server_.host()).c_str(), 1);
        ::setenv("no_proxy", "", 1);
    }
    void TearDown() override {
        ::unsetenv("http_proxy");
        ClearCookies();
    }

    static std::string Respond(const RawHttpServer::Request& request) {
        const std::string target = request.target();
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
                cookies = line.substr(8);
            }
        }
        return RawHttpServer::Answer(cookies);
    }

    RawHttpServer server_{Respond};
};

TEST_F(CookieStoreTest, ACookieSetByOneHostIsReadUnderAnotherOfItsDomain) {
    HttpRequest request;
    request.SetServer("ptlogin2.qq.com");
    ASSERT_TRUE(request.Get("/login?u=1", "", false));

    EXPECT_EQ(ReadCookie("http://check.ptlogin2.qq.com", "skey"), "skey=@Zx9aBcDeF");
    EXPECT_EQ(ReadCookie("http://qq.com/", "uin"), "uin=o0000010001");
    EXPECT_EQ(ReadCookie("http://check.ptlogin2.qq.com", "gone"), "");  // expired
    EXPECT_EQ(ReadCookie("http://notqq.com/", "skey"), "");
    EXPECT_EQ(ReadCookie("http://qq.com.evil.test/", "skey"), "");
    EXPECT_EQ(ReadCookie("http://ptlogin2.qq.com/", "hostonly"), "hostonly=1");
    EXPECT_EQ(ReadCookie("http://check.ptlogin2.qq.com/", "hostonly"), "");
    // The most specific path wins, and a path cookie stays within its path.
    EXPECT_EQ(ReadCookie("http://qq.com/deep/x", "deep"), "deep=inner");
    EXPECT_EQ(ReadCookie("http://qq.com/deeper", "deep"), "deep=outer");
    EXPECT_EQ(ReadCookie("http://qq.com:8080/", "skey"), "skey=@Zx9aBcDeF");
}

TEST_F(CookieStoreTest, EveryThreadsRequestsCarryTheSession) {
    HttpRequest login;
    login.SetServer("ptlogin2.qq.com");
    ASSERT_TRUE(login.Get("/login", "", false));

    std::string seen;
    std::thread other([&seen] {
        HttpRequest request;
        request.SetServer("appframe.qzone.qq.com");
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
    EXPECT_EQ(session_.ReadSkeyCookie(), "");
    EXPECT_EQ(session_.token(), 5381);

    HttpRequest login;
    login.SetServer("ptlogin2.qq.com");
    ASSERT_TRUE(login.Get("/login", "", false));
    EXPECT_EQ(session_.ReadSkeyCookie(), "@Zx9aBcDeF");
    EXPECT_EQ(session_.skeyText(), "@Zx9aBcDeF");
    EXPECT_EQ(session_.token(), ComputeGtk("@Zx9aBcDeF"));
}

}  // namespace
}  // namespace kelvarin
