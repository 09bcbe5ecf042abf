/*
 * Checks the login protocol piece by piece: parsing the check answer, classifying the login answer
 * and building the request paths by direct calls, then the functions that send requests against a
 * RawHttpServer with canned answers. The request tests point a session at the server's host, make
 * an action from it and look at the outputs and at the targets the server recorded. Output strings
 * start as "old" values so that a test can tell whether a call wrote to them.
 */
#include <gtest/gtest.h>

#include "login/platform_login.h"
#include "raw_http_server.h"
#include "transport/gtk.h"
#include "transport/platform_session.h"
#include "transport/services.h"

namespace kelvarin {
namespace {

using testing::RawHttpServer;

// The doubled backslashes put literal \x escapes into the answer, which the parser has to decode.
// The last two bytes, 27 and 11, are 0x2711, that is 10001.
TEST(ParseCheckAnswer, ReadsTheCodeAndTheAccountBytes) {
    std::string code;
    std::string bytes;
    ASSERT_TRUE(ParseCheckAnswer(
        "ptui_checkVC('0','!QWE','\\x00\\x00\\x00\\x00\\x00\\x00\\x27\\x11');", code, bytes));
    EXPECT_EQ(code, "!QWE");
    // The length is given because the bytes start with zeros; without it the string would end at
    // the first one and be empty.
    EXPECT_EQ(bytes, std::string("\0\0\0\0\0\0\x27\x11", 8));

    // Upper- and lower-case digits give the same bytes; bad escapes add nothing.
    ASSERT_TRUE(ParseCheckAnswer(
        "ptui_checkVC('1','abcdefghijklmnop','\\xAB\\xab\\xg1\\x1\\xabc\\x0F')", code, bytes));
    EXPECT_EQ(code, "abcdefghijklmnop");
    // Three of the six escapes give a byte: \xAB, \xab and \x0F. \xg1 has a character that is no
    // hex digit, \x1 has one digit and \xabc has three, and each of these is dropped whole.
    EXPECT_EQ(bytes, "\xab\xab\x0f");

    // A piece without apostrophes is taken whole.
    ASSERT_TRUE(ParseCheckAnswer("ptui_checkVC(0,ABCD,\\x01)", code, bytes));
    EXPECT_EQ(code, "ABCD");
    EXPECT_EQ(bytes, "\x01");
}

// The outputs may be written only once the whole answer has been accepted, so a caller keeps its
// earlier code and bytes after a bad answer.
TEST(ParseCheckAnswer, RejectedAnswersKeepTheOldValues) {
    const char* rejected[] = {
        "",
        "ptuiCB('0','!ABC','\\x01')",         // not the check answer
        "ptui_checkVC('0','!A,BC','\\x01')",  // a comma makes four pieces
        "ptui_checkVC('0','!ABC')",           // two pieces
        "ptui_checkVC('0','!ABC','\\x01'",    // no closing parenthesis
        "ptui_checkVC)('0','!ABC','\\x01')",  // ")" before "("
        "ptui_checkVC",
    };
    for (const char* answer : rejected) {
        std::string code = "old";
        std::string bytes = "old bytes";
        EXPECT_FALSE(ParseCheckAnswer(answer, code, bytes)) << answer;
        EXPECT_EQ(code, "old") << answer;
        EXPECT_EQ(bytes, "old bytes") << answer;
    }
}

// The code counts only where the answer starts with ptuiCB(' and has the closing apostrophe right
// after the digit. So '19' is not taken for a known code, and a leading space or double quotes
// turn even a 0 into kOtherRefusal.
TEST(ClassifyLoginAnswer, LooksOnlyAtTheFirstCharacters) {
    struct Case {
        const char* answer;
        SignInResult expected;
    };
    const Case cases[] = {
        {"ptuiCB('0','0','http://x/','0','登录成功！', 'nick');", SignInResult::kSignedIn},
        {"ptuiCB('3','0','','0','密码不正确', '');", SignInResult::kWrongPassword},
        {"ptuiCB('4','0','','0','验证码有误', '');", SignInResult::kWrongCaptcha},
        {"ptuiCB('7','0','','0','请输入验证码', '');", SignInResult::kCaptchaEmpty},
        {"ptuiCB('19','0','','0','冻结', '');", SignInResult::kOtherRefusal},
        {" ptuiCB('0','0')", SignInResult::kOtherRefusal},
        {"ptuiCB(\"0\")", SignInResult::kOtherRefusal},
        {"", SignInResult::kOtherRefusal},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClassifyLoginAnswer(c.answer), c.expected) << c.answer;
    }
}

// The length of the check's code decides whether an image is needed: "!ABC" has four characters
// and needs none, while eleven or more name a captcha type.
TEST(NamesCaptchaType, CountsCharactersBeyondTen) {
    EXPECT_FALSE(NamesCaptchaType(""));
    EXPECT_FALSE(NamesCaptchaType("!ABC"));
    EXPECT_FALSE(NamesCaptchaType("0123456789"));
    EXPECT_TRUE(NamesCaptchaType("0123456789a"));
    EXPECT_FALSE(NamesCaptchaType("验证码验证码验证码验"));  // ten characters, thirty bytes
    EXPECT_TRUE(NamesCaptchaType("验证码验证码验证码验证"));
}

TEST(LoginPaths, HaveTheirFixedFormsAndEscapeOutsideText) {
    // The r value is written with eight decimals, so 0.5 below becomes 0.50000000.
    EXPECT_EQ(CheckAccountPath("10001", 0.53417763),
              "/check?uin=10001&appid=15000101&r=0.53417763");
    // The & and = of the account are escaped, so outside text cannot add a parameter of its own.
    EXPECT_EQ(CheckAccountPath("1&appid=2", 0.5),
              "/check?uin=1%26appid%3D2&appid=15000101&r=0.50000000");

    // Ten characters select the short image form; eleven the long one.
    EXPECT_EQ(CaptchaImagePath("10001", "0123456789", 0.25), "/getimage?aid=15000101&r=0.25000000");
    EXPECT_EQ(CaptchaImagePath("10001", "0123456789a", 0.25),
              "/getimage?aid=46000101&uin=10001&r=0.25000000&vc_type=0123456789a");

    // The host goes into u1, an address inside the query, so its slashes and colon are escaped
    // along with the rest.
    EXPECT_EQ(LoginPath("10001", "37B89F84F9AD345D6672A035009F29A4", "!abc", "imgcache.qq.com"),
              "/login?u=10001&p=37B89F84F9AD345D6672A035009F29A4&verifycode=%21abc"
              "&mibao_css=m_qzone&aid=15000101&u1=http%3A%2F%2Fimgcache.qq.com%2Fqzone%2Fv5%2F"
              "loginsucc.html%3Fpara%3Dizone&ptredirect=1&h=1&from_ui=1&dumy=&fp=loginerroralert"
              "&g=1&t=1&dummy=");
    // A space becomes %20, not a plus sign.
    EXPECT_NE(LoginPath("1&x=2", "D", "a b", "h:80").find("u=1%26x%3D2&p=D&verifycode=a%20b"),
              std::string::npos);
    EXPECT_NE(LoginPath("1", "D", "", "h:80").find("u1=http%3A%2F%2Fh%3A80%2Fqzone"),
              std::string::npos);
}

TEST(FetchCaptchaImage, DropsAnImageThatDoesNotFitWhole) {
    PlatformSession session;
    struct Case {
        size_t size;
        size_t delivered;
    };
    // 4095 bytes is the largest image delivered. From 4096 on the image comes back empty rather
    // than cut, and the call still returns true because the request itself succeeded.
    const Case cases[] = {{0, 0}, {1, 1}, {4095, 4095}, {4096, 0}, {9000, 0}};
    for (const auto& c : cases) {
        RawHttpServer server([&c](const RawHttpServer::Request&) {
            return RawHttpServer::Answer(std::string(c.size, '\x89'));
        });
        // Each case starts a server of its own, so the shared session must be pointed at the new
        // host before the action is used.
        session.SetServices(Services::AllAt(server.host()));
        ApiClient action{session};
        std::string image = "old";
        // "short" has fewer than eleven characters and so selects the short image form.
        ASSERT_TRUE(FetchCaptchaImage(action, "10001", "short", image)) << c.size;
        EXPECT_EQ(image.size(), c.delivered) << c.size;
        // No token on the image request.
        EXPECT_EQ(server.requests().at(0).target().find("g_tk"), std::string::npos);
    }
}

// Unlike an oversized image, a failed request returns false and leaves the caller's image
// untouched.
TEST(FetchCaptchaImage, FailsWhenTheRequestFails) {
    PlatformSession session;
    RawHttpServer server(
        [](const RawHttpServer::Request&) { return RawHttpServer::Answer("", 500); });
    session.SetServices(Services::AllAt(server.host()));
    ApiClient action{session};
    std::string image = "old";
    EXPECT_FALSE(FetchCaptchaImage(action, "10001", "short", image));
    EXPECT_EQ(image, "old");
}

TEST(CheckAccount, SaysWhetherItWasAnsweredAndKeepsTheOldValuesWhenNot) {
    struct Case {
        const char* name;
        std::string answer;  // empty: the request fails
        // False covers both an answer of another kind and no answer at all: CheckAccount does not
        // tell its caller which it was.
        bool understood;
    };
    const Case cases[] = {
        {"an answer", "ptui_checkVC('0','!QWE','\\x27\\x11');", true},
        {"another answer", "ptuiCB('0','!QWE','\\x27\\x11');", false},
        {"a failed request", "", false},
    };
    PlatformSession session;
    for (const Case& c : cases) {
        RawHttpServer server([&c](const RawHttpServer::Request&) {
            return c.answer.empty() ? RawHttpServer::Answer("", 500)
                                    : RawHttpServer::Answer(c.answer);
        });
        session.SetServices(Services::AllAt(server.host()));
        PlatformLogin action{session};
        std::string code = "old";
        std::string bytes = "old bytes";
        EXPECT_EQ(CheckAccount(action, "10001", code, bytes), c.understood) << c.name;
        EXPECT_EQ(code, c.understood ? "!QWE" : "old") << c.name;
        EXPECT_EQ(bytes, c.understood ? "\x27\x11" : "old bytes") << c.name;
    }
}

TEST(SubmitLogin, CarriesTheTokenAndMapsAnswers) {
    PlatformSession session;
    // The server's handler reads this text at each request, so the test can change the answer
    // while the server keeps running.
    testing::SharedText answer;
    RawHttpServer server([&answer](const RawHttpServer::Request&) {
        const std::string text = answer.get();
        // An empty text stands for a failed request, answered with 404, which SubmitLogin must
        // report as kNoAnswer and not as a refusal.
        return text.empty() ? RawHttpServer::Answer("", 404) : RawHttpServer::Answer(text);
    });
    session.SetServices(Services::AllAt(server.host()));
    PlatformLogin action{session};
    answer = "ptuiCB('3','0','','0','x', '');";
    EXPECT_EQ(SubmitLogin(action, "10001", "D", "!ABC"), SignInResult::kWrongPassword);
    answer.clear();
    EXPECT_EQ(SubmitLogin(action, "10001", "D", "!ABC"), SignInResult::kNoAnswer);
    const auto target = server.requests().at(0).target();
    // Thirteen is the length of "dummy=&g_tk=0": the token is appended after the last parameter of
    // the login path.
    EXPECT_EQ(target.substr(target.size() - 13), "dummy=&g_tk=0");
}

}  // namespace
}  // namespace kelvarin
