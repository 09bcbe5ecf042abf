// The sandbox's own small helpers, where a slip would make it disagree with a real server.
#include "http_parse.h"

#include <gtest/gtest.h>

#include "gbk.h"
#include "platform_token.h"

namespace kelvarin::sandbox {
namespace {

TEST(SandboxHelpers, SplitsOriginAndAbsoluteTargets) {
    struct Case {
        const char* target;
        const char* host;
        const char* path;
        const char* query;
    };
    const Case cases[] = {
        {"/check?uin=1&r=0.5", "", "/check", "uin=1&r=0.5"},
        {"/", "", "/", ""},
        {"http://check.ptlogin2.qq.com/check?uin=1", "check.ptlogin2.qq.com", "/check", "uin=1"},
        {"http://Check.PTLOGIN2.qq.com:8080/a/b", "check.ptlogin2.qq.com", "/a/b", ""},
        {"http://127.0.0.1:8347", "127.0.0.1", "/", ""},
        {"http://host.example?x=1", "host.example", "/", "x=1"},
        {"HTTP://[::1]:80/p", "[::1]", "/p", ""},
        {"http://user:pw@host.example:81/p", "host.example", "/p", ""},
    };
    for (const Case& c : cases) {
        Target target = SplitTarget(c.target);
        EXPECT_EQ(target.host, c.host) << c.target;
        EXPECT_EQ(target.path, c.path) << c.target;
        EXPECT_EQ(target.query, c.query) << c.target;
    }
}

TEST(SandboxHelpers, DecodesParamsAndCookies) {
    std::multimap<std::string, std::string> params;
    // The empty pair between "&&" adds nothing, and a name without "=" gets an empty value.
    // Malformed escapes such as %zz and the cut-off %4 stay as they are. An escaped plus (%2b)
    // remains a plus, while a bare one turns into a space.
    ParseParams("a=1&b=%E4%B8%AD+x&&c&d=%zz%4&e=%41%2b", params);
    std::multimap<std::string, std::string> expected = {
        {"a", "1"}, {"b", "\xE4\xB8\xAD x"}, {"c", ""}, {"d", "%zz%4"}, {"e", "A+"}};
    EXPECT_EQ(params, expected);
    // With false a plus is left alone and only the escapes are decoded.
    EXPECT_EQ(PercentDecode("/a+b%20c", false), "/a+b c");

    std::map<std::string, std::string> cookies;
    // A value runs to the next ";", so the second "=" stays in "@abc=def". Entries with no "=" or
    // no name are dropped, and the first of two equal names wins.
    ParseCookies(" uin=o0000010001; skey=@abc=def ;bad; =x; uin=second", cookies);
    std::map<std::string, std::string> expectedCookies = {{"uin", "o0000010001"},
                                                          {"skey", "@abc=def"}};
    EXPECT_EQ(cookies, expectedCookies);
}

TEST(SandboxHelpers, ClassifiesHosts) {
    EXPECT_EQ(HostWithoutPort("Ptlogin2.QQ.com:80"), "ptlogin2.qq.com");
    EXPECT_EQ(HostWithoutPort("[::1]:8347"), "[::1]");
    for (const char* loopback :
         {"127.0.0.1", "127.0.0.1:8347", "localhost:1", "LOCALHOST", "[::1]:5"}) {
        EXPECT_TRUE(IsLoopbackHost(loopback)) << loopback;
    }
    // "127.example.com" starts like a loopback address but is a name, so a mere prefix test would
    // get it wrong.
    for (const char* other : {"", "qq.com", "127.example.com", "10.0.0.1"}) {
        EXPECT_FALSE(IsLoopbackHost(other)) << other;
    }
    EXPECT_TRUE(IsIpAddress("10.0.0.1"));
    EXPECT_FALSE(IsIpAddress("ptlogin2.qq.com"));
}

TEST(SandboxHelpers, ConvertsGbkAndReplacesWhatItCannot) {
    struct Case {
        std::string utf8;
        std::string gbk;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"停车小王", "\xCD\xA3\xB3\xB5\xD0\xA1\xCD\xF5"},
        {"a\xF0\x9F\x98\x80z", "a?z"},  // no such character in the code page
        {"a\xFFz", "a?z"},              // not UTF-8 at all
        {"ab\xE5\x81", "ab?"},          // cut off at the end
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8ToGbk(c.utf8), c.gbk) << c.utf8;
    }
    EXPECT_EQ(GbkToUtf8("\xCD\xA3\xB3\xB5"), "停车");
    // A lead byte whose second byte is missing becomes a single "?".
    EXPECT_EQ(GbkToUtf8("x\xCD"), "x?");
}

TEST(SandboxHelpers, PlatformTokenIsTheMaskedDjb2Hash) {
    EXPECT_EQ(PlatformToken(""), 5381);
    // Each step is hash * 33 + byte: 5381 gives 177670 after "a", 5863208 after "b" and 193485963
    // after "c".
    EXPECT_EQ(PlatformToken("abc"), 193485963);
    // A byte of 0x80 or more counts as negative.
    EXPECT_EQ(PlatformToken("\x80"), 5381 * 33 - 128);
    // The result never has the sign bit set.
    EXPECT_GE(PlatformToken("@zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz"), 0);
}

}  // namespace
}  // namespace kelvarin::sandbox
