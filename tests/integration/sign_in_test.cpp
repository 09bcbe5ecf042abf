/*
 * Runs whole sign-ins against a sandbox server and checks both the outcome and the requests the
 * server recorded. The fixture starts a fresh sandbox for each test and points a session at it; a
 * PlatformLogin made from that session sends the account check, the captcha image request when the
 * check's code calls for one, and then the login. Cookies and token live in the session, so a
 * sign-in by one action shows in the next action's requests. Request targets are mostly matched by
 * prefix, since the check and image requests carry an r value the tests do not know.
 */
#include "login/sign_in.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "login/password_digest.h"
#include "sandbox.h"
#include "transport/gtk.h"
#include "transport/platform_session.h"
#include "transport/services.h"

namespace kelvarin {
namespace {

constexpr const char* kPassword = "kelvarin-demo";

class SignInTest : public ::testing::Test {
protected:
    PlatformSession session_;

    void SetUp() override {
        sandbox::SandboxOptions options;
        // Port 0 lets the system pick a free port. The real number exists only once Start() has
        // succeeded, so host_ is built after it.
        options.port = 0;
        options.quiet = true;
        sandbox_ = std::make_unique<sandbox::Sandbox>(options);
        ASSERT_TRUE(sandbox_->Start());
        host_ = "127.0.0.1:" + std::to_string(sandbox_->port());
        session_.SetServices(Services::AllAt(host_));
        session_.cookies().Clear();
    }

    // The environment outlives the test: a proxy left set would send later tests' requests to a
    // sandbox that has already stopped.
    void TearDown() override {
        ::unsetenv("http_proxy");
        session_.cookies().Clear();
        // One test stops the sandbox itself, so this can be the second Stop() on the same object.
        sandbox_->Stop();
    }

    // Copies the targets in the order recorded. The result is a snapshot, so a test that sends
    // more requests must call this again.
    std::vector<std::string> Targets() const {
        std::vector<std::string> targets;
        for (const auto& request : sandbox_->Requests()) {
            targets.push_back(request.target);
        }
        return targets;
    }

    // An answerer that gives no answer. For accounts without a captcha it only fills the
    // parameter.
    static CaptchaAnswerer Refuse() {
        return [](const std::string&) { return std::nullopt; };
    }

    std::unique_ptr<sandbox::Sandbox> sandbox_;
    std::string host_;
};

TEST_F(SignInTest, AnAccountWithoutCaptchaSignsInAndGetsItsToken) {
    PlatformLogin action{session_};
    const SignInAttempt attempt = SignInOnce(action, "10001", kPassword, Refuse());
    ASSERT_EQ(attempt.result, SignInResult::kSignedIn);
    EXPECT_EQ(attempt.passwordHash.size(), 32u);

    const std::string skey = session_.skeyText();
    ASSERT_FALSE(skey.empty());
    EXPECT_EQ(skey.front(), '@');
    EXPECT_EQ(sandbox_->login().UinForSkey(skey), "10001");
    // The token is not sent by the server as such: it is computed from the skey cookie.
    EXPECT_EQ(session_.token(), ComputeGtk(skey));

    const auto targets = Targets();
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[0].rfind("/check?uin=10001&appid=15000101&r=", 0), 0u) << targets[0];
    // Seven is the length of "&g_tk=0". Before the sign-in there is no skey, so the token is still
    // 0.
    EXPECT_EQ(targets[0].substr(targets[0].size() - 7), "&g_tk=0");
    EXPECT_EQ(targets[1].rfind("/login?u=10001&p=", 0), 0u) << targets[1];
    // The login itself also goes out with token 0, because the skey only arrives with its answer.
    EXPECT_NE(targets[1].find("&dummy=&g_tk=0"), std::string::npos) << targets[1];

    // The next request carries the new token.
    PlatformLogin again{session_};
    std::string code;
    std::string bytes;
    // The return value is ignored: only the target of the request this sends matters here.
    CheckAccount(again, "10001", code, bytes);
    EXPECT_NE(Targets().back().find("&g_tk=" + std::to_string(session_.token())),
              std::string::npos);
}

TEST_F(SignInTest, ThroughTheProxyTheLoginHostsCookieIsReadUnderTheCheckHost) {
    // Default services name the platform's own hosts instead of loopback, so only the proxy set
    // next can bring these requests to the sandbox.
    session_.SetServices(Services{});
    ::setenv("http_proxy", ("http://" + host_).c_str(), 1);
    ::setenv("no_proxy", "", 1);
    PlatformLogin action{session_};
    ASSERT_EQ(SignInOnce(action, "10001", kPassword, Refuse()).result, SignInResult::kSignedIn);
    EXPECT_EQ(sandbox_->login().UinForSkey(session_.skeyText()), "10001");
    EXPECT_FALSE(session_.cookies().Read("http://" + Services{}.accountCheckHost, "skey").empty());

    const auto requests = sandbox_->Requests();
    ASSERT_EQ(requests.size(), 2u);
    // Through the proxy the sandbox still sees the host each request was meant for, which tells
    // the check from the login.
    EXPECT_EQ(requests[0].host, Services{}.accountCheckHost);
    EXPECT_EQ(requests[1].host, Services{}.loginHost);
    EXPECT_EQ(requests[1].version, "HTTP/1.0");
}

TEST_F(SignInTest, TheCaptchaAccountShowsAnImageAndTakesItsAnswer) {
    std::string shownImage;
    const CaptchaAnswerer answerer = [&](const std::string& image) -> std::optional<std::string> {
        shownImage = image;
        // The test cannot read the picture, so it asks the sandbox for the answer it expects.
        std::string answer = sandbox_->login().LastCaptchaAnswer("10002");
        for (char& c : answer) {
            // Passing a negative char to tolower is undefined, hence the cast to unsigned char
            // first.
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        return answer;  // typed in lower case: the digest upper-cases it
    };
    PlatformLogin action{session_};
    ASSERT_EQ(SignInOnce(action, "10002", kPassword, answerer).result, SignInResult::kSignedIn);

    ASSERT_GT(shownImage.size(), 8u);
    // FetchCaptchaImage drops an image of 4096 bytes or more, so a usable one must be smaller.
    EXPECT_LT(shownImage.size(), 4096u);
    EXPECT_EQ(shownImage.substr(0, 8), "\x89PNG\r\n\x1a\n");
    const auto targets = Targets();
    ASSERT_EQ(targets.size(), 3u);
    // This is the long image form, chosen because the check's code has more than ten characters.
    EXPECT_EQ(targets[1].rfind("/getimage?aid=46000101&uin=10002&r=", 0), 0u) << targets[1];
    EXPECT_NE(targets[1].find("&vc_type="), std::string::npos);
    EXPECT_EQ(targets[1].find("g_tk"), std::string::npos);
}

// The login window's way: the account checked and the captcha shown before the login is asked
// for, which then sends the login alone.
TEST_F(SignInTest, ASignInFromAnEarlierCheckSendsOnlyTheLogin) {
    struct Case {
        const char* account;
        bool captcha;
        const char* secret;
        SignInResult expected;
    };
    const Case cases[] = {
        {"10001", false, kPassword, SignInResult::kSignedIn},
        {"10002", true, kPassword, SignInResult::kSignedIn},
        {"10001", false, "wrong", SignInResult::kWrongPassword},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.account);
        // The cases share one sandbox and session. Old requests would spoil the counts below, and
        // the token of the second case would make the third, which expects 0, fail.
        sandbox_->ClearRequests();
        session_.cookies().Clear();
        session_.SetToken(0);
        PlatformLogin action{session_};
        std::string checkCode;
        CheckedAccount checked;
        ASSERT_TRUE(CheckAccount(action, c.account, checkCode, checked.uinBytes));
        ASSERT_EQ(NamesCaptchaType(checkCode), c.captcha);
        // Without a captcha the check's own code serves as the verify code; with one, the answer
        // to the image replaces it.
        checked.verifyCode = checkCode;
        if (c.captcha) {
            std::string image;
            ASSERT_TRUE(FetchCaptchaImage(action, c.account, checkCode, image));
            checked.verifyCode = sandbox_->login().LastCaptchaAnswer(c.account);
        }
        const SignInAttempt attempt = SignInOnce(action, c.account, c.secret, checked);
        EXPECT_EQ(attempt.result, c.expected);
        // The hash comes back even when the login is refused, and it belongs to the secret that
        // was tried.
        EXPECT_EQ(attempt.passwordHash, HashPassword(c.secret));
        const auto targets = Targets();
        // Check, image and login make 3, check and login make 2: SignInOnce added a single request
        // to those the test sent itself.
        ASSERT_EQ(targets.size(), c.captcha ? 3u : 2u);
        EXPECT_EQ(targets.back().rfind("/login?u=" + std::string(c.account) + "&p=", 0), 0u);
        if (c.expected == SignInResult::kSignedIn) {
            EXPECT_EQ(sandbox_->login().UinForSkey(session_.skeyText()), c.account);
            EXPECT_EQ(session_.token(), ComputeGtk(session_.skeyText()));
        } else {
            EXPECT_EQ(session_.token(), 0);
        }
    }
}

TEST_F(SignInTest, RefusedLoginsGiveTheirCodes) {
    struct Case {
        const char* name;
        std::string account;
        std::string password;
        // No value means no answer was given, while an empty string is an answer and must reach
        // the server to yield kCaptchaEmpty. The account "1&u=10001" would name 10001 in a second
        // u parameter if it went out unescaped.
        std::optional<std::string> captcha;
        SignInResult expected;
    };
    const Case cases[] = {
        {"wrong password", "10001", "wrong", std::nullopt, SignInResult::kWrongPassword},
        {"unknown account", "99999", kPassword, std::nullopt, SignInResult::kWrongPassword},
        {"wrong captcha", "10002", kPassword, std::string("ZZZZ9"), SignInResult::kWrongCaptcha},
        {"empty captcha", "10002", kPassword, std::string(), SignInResult::kCaptchaEmpty},
        {"account that is no number", "1&u=10001", kPassword, std::nullopt,
         SignInResult::kWrongPassword},
    };
    for (const auto& c : cases) {
        PlatformLogin action{session_};
        const auto answer = [&c](const std::string&) { return c.captcha; };
        const SignInAttempt attempt = SignInOnce(action, c.account, c.password, answer);
        EXPECT_EQ(attempt.result, c.expected) << c.name;
        EXPECT_FALSE(attempt.captchaRefused) << c.name;
    }
    // Checked once after the loop: a token set by any of the refused logins would still be there.
    EXPECT_EQ(session_.token(), 0);
}

TEST_F(SignInTest, AnUnreachablePlatformIsNoAnswer) {
    sandbox_->Stop();
    PlatformLogin action{session_};
    EXPECT_EQ(SignInOnce(action, "10001", kPassword, Refuse()).result, SignInResult::kNoAnswer);
}

TEST_F(SignInTest, ARememberedHashSignsInWithoutThePassword) {
    PlatformLogin first{session_};
    const SignInAttempt attempt = SignInOnce(first, "10001", kPassword, Refuse());
    ASSERT_EQ(attempt.result, SignInResult::kSignedIn);
    PlatformLogin second{session_};
    // The hash has 32 characters, so it is used as it is instead of being hashed again, and gives
    // the same digest as the password.
    EXPECT_EQ(SignInOnce(second, "10001", attempt.passwordHash, Refuse()).result,
              SignInResult::kSignedIn);
}

}  // namespace
}  // namespace kelvarin
