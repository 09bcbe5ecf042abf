// The platform login as the sandbox plays it, spoken to over loopback like the program does.
#include <gtest/gtest.h>
#include <iconv.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "platform_token.h"
#include "raw_http.h"
#include "sandbox.h"

namespace kelvarin::sandbox {
namespace {

using test::HttpAnswer;
using test::OriginGet;
using test::ProxyGet;

// The test's own digest, so that a slip in the sandbox's cannot cancel out.
std::string Md5(const std::string& data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // EVP_Digest sets length to the 16 bytes of an MD5; the rest of the larger buffer is not
    // returned.
    EVP_Digest(data.data(), data.size(), out, &length, EVP_md5(), nullptr);
    return std::string(reinterpret_cast<char*>(out), length);
}

// The digits must be capitals, because Digest hashes this text again and lower-case digits would
// give another result.
std::string Hex(const std::string& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    // The unsigned type keeps b >> 4 within 0 to 15; a signed byte such as 0xE4 would give a
    // negative index.
    for (unsigned char b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

std::string Upper(std::string text) {
    for (char& c : text) {
        // toupper is undefined for negative values other than EOF, so the byte goes through
        // unsigned char first.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

// Works in three rounds. The raw 16 bytes of the password's MD5 are joined with the raw account
// bytes and hashed, that hash is written as 32 hex digits, and the digits followed by the verify
// code are hashed once more. The code is put in capitals first, so "abcd" and "ABCD" give the same
// digest. Hex is used only from the second round on; writing the first one as hex would break the
// match.
std::string Digest(const std::string& password, const std::string& uinBytes,
                   const std::string& verifyCode) {
    return Hex(Md5(Hex(Md5(Md5(password) + uinBytes)) + Upper(verifyCode)));
}

std::string Gbk(const std::string& utf8) {
    iconv_t cd = iconv_open("GBK", "UTF-8");
    // GBK takes at most two bytes for a character, so twice the input length is enough. iconv
    // lowers outLeft as it writes, and the resize below keeps just the bytes written.
    std::string out(utf8.size() * 2 + 4, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* outPtr = out.data();
    size_t outLeft = out.size();
    iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

// True when text is prefix followed by exactly count characters of the set.
bool Shaped(const std::string& text, const std::string& prefix, size_t count,
            const std::string& set) {
    // The length is compared first, so the set only has to be checked from the end of the prefix
    // onwards. rfind with position 0 can match only at the start, which makes it a prefix test.
    return text.size() == prefix.size() + count && text.rfind(prefix, 0) == 0 &&
           text.find_first_not_of(set, prefix.size()) == std::string::npos;
}

const std::string kCapitals = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
// Built from kCapitals, so it must stay below it: globals in one file are initialised in the order
// they are written.
const std::string kKeyLetters = kCapitals + "abcdefghijklmnopqrstuvwxyz0123456789";

// Reads four bytes with the highest first, as PNG stores its numbers. The step through uint8_t
// stops a byte such as 0xFF from being sign-extended over the others. The caller must make sure
// that at + 3 is inside the data.
uint32_t ReadU32(const std::string& data, size_t at) {
    return (uint32_t(uint8_t(data[at])) << 24) | (uint32_t(uint8_t(data[at + 1])) << 16) |
           (uint32_t(uint8_t(data[at + 2])) << 8) | uint32_t(uint8_t(data[at + 3]));
}

// Walks the chunks of a PNG, checks every CRC and inflates the picture. Returns the problem,
// or "" for a sound greyscale picture that has both ink and background.
std::string PngProblem(const std::string& png) {
    if (png.substr(0, 8) != std::string("\x89PNG\r\n\x1a\n", 8)) {
        return "no PNG signature";
    }
    uint32_t width = 0;
    uint32_t height = 0;
    std::string idat;
    std::vector<std::string> order;
    size_t at = 8;
    // The smallest chunk is 12 bytes: four each for length, type and CRC. The condition therefore
    // also covers the read of the length.
    while (at + 12 <= png.size()) {
        uint32_t length = ReadU32(png, at);
        // The length comes from the data, so it is checked before the chunk is cut out and its CRC
        // is read.
        if (at + 12 + length > png.size()) {
            return "chunk runs past the end";
        }
        // The CRC covers the type and the data but not the length, so both are kept together.
        // Offsets into typed are therefore four higher than offsets into the chunk's data.
        std::string typed = png.substr(at + 4, 4 + length);
        uLong crc = crc32(0, reinterpret_cast<const Bytef*>(typed.data()), uInt(typed.size()));
        if (crc != ReadU32(png, at + 8 + length)) {
            return "bad CRC in " + typed.substr(0, 4);
        }
        std::string type = typed.substr(0, 4);
        order.push_back(type);
        if (type == "IHDR") {
            // After the four type bytes come width at 4, height at 8, bit depth at 12, colour type
            // at 13 and interlacing at 16.
            width = ReadU32(typed, 4);
            height = ReadU32(typed, 8);
            if (typed[12] != 8 || typed[13] != 0 || typed[16] != 0) {
                return "not 8-bit greyscale";
            }
        } else if (type == "IDAT") {
            // A PNG may spread one zlib stream over several IDAT chunks, so they are joined before
            // inflating.
            idat += typed.substr(4);
        }
        at += 12 + length;
    }
    // The loop also stops when fewer than 12 bytes are left, which leaves at short of the size.
    if (at != png.size() || order.empty() || order.front() != "IHDR" || order.back() != "IEND") {
        return "chunks out of order or trailing bytes";
    }
    // Every row is preceded by one byte that names its filter.
    const size_t rowBytes = width + 1;
    // The spare byte exposes a picture that is too long. A 10 by 2 picture should give 22 bytes
    // and gets room for 23, so one byte too many shows up in size, and more than that makes
    // uncompress fail.
    std::string pixels(rowBytes * height + 1, '\0');
    uLongf size = pixels.size();
    if (uncompress(reinterpret_cast<Bytef*>(pixels.data()), &size,
                   reinterpret_cast<const Bytef*>(idat.data()), idat.size()) != Z_OK) {
        return "IDAT does not inflate";
    }
    // uncompress has replaced size with the number of bytes it produced.
    if (size != rowBytes * height || width == 0 || height == 0) {
        return "IDAT holds " + std::to_string(size) + " bytes";
    }
    int dark = 0;
    int light = 0;
    for (size_t y = 0; y < height; ++y) {
        // Only filter 0 stores the grey values themselves. The others store differences, which
        // would make the counts below meaningless.
        if (pixels[y * rowBytes] != 0) {
            return "unexpected row filter";
        }
        for (size_t x = 1; x < rowBytes; ++x) {
            uint8_t value = uint8_t(pixels[y * rowBytes + x]);
            // Each comparison adds 0 or 1. Values from 100 to 200 count as neither dark nor light.
            dark += value < 100;
            light += value > 200;
        }
    }
    return dark > 50 && light > 50 ? "" : "blank picture";
}

// Runs a sandbox of its own for each test, since gtest builds a new fixture every time, so
// sessions, login counts and captcha answers do not carry over. A login follows the order of the
// protocol: Check yields the account bytes and a code, FetchImage is needed when the state is "1",
// and LoginTarget then carries a Digest made from both. The tests speak HTTP to the sandbox but
// look into its LoginService directly for what a client could not see, such as the answer to an
// image.
class LoginServiceTest : public ::testing::Test {
protected:
    static SandboxOptions Options() {
        SandboxOptions options;
        options.port = 0;
        options.quiet = true;
        return options;
    }

    // The port is asked for after Start because the options only give 0. A fatal failure here
    // makes gtest skip the test body.
    void SetUp() override {
        ASSERT_TRUE(sandbox_.Start());
        port_ = sandbox_.port();
    }

    // Holds the account bytes twice: escapedBytes is the text as sent, such as \x27\x11, and
    // uinBytes the raw bytes that Digest needs. If the answer does not have the expected form,
    // only answer is filled and state stays empty, so it equals neither "0" nor "1".
    struct CheckResult {
        std::string state;
        std::string code;
        std::string escapedBytes;
        std::string uinBytes;
        HttpAnswer answer;
    };

    CheckResult Check(const std::string& uin) {
        CheckResult result;
        result.answer = OriginGet(port_, LoginService::kCheckHost,
                                  "/check?uin=" + uin + "&appid=15000101&r=0.53417763&g_tk=0");
        // ptui_checkVC('a','b','c'); with exactly three quoted values.
        const std::string& body = result.answer.body;
        const std::string head = "ptui_checkVC(";
        // The size test keeps the subtraction below from wrapping round when the body is little
        // more than the opening.
        if (body.rfind(head, 0) != 0 || body.size() < head.size() + 2 ||
            body.substr(body.size() - 2) != ");") {
            return result;
        }
        std::vector<std::string> values;
        std::string inner = body.substr(head.size(), body.size() - head.size() - 2);
        // Splits at every comma, even one inside quotes. A value 'a,b' falls into 'a and b', which
        // then fail the quote check. After the last comma the count is huge, and substr stops at
        // the end of the text.
        for (size_t start = 0;;) {
            size_t comma = inner.find(',', start);
            values.push_back(inner.substr(start, comma - start));
            if (comma == std::string::npos) {
                break;
            }
            start = comma + 1;
        }
        for (std::string& value : values) {
            // The closing quote must be the first one after the opening quote, so a stray quote
            // inside a value is rejected. The size test stops a lone quote from counting as both
            // ends.
            if (value.size() < 2 || value.front() != '\'' || value.back() != '\'' ||
                value.find('\'', 1) != value.size() - 1) {
                return result;
            }
            value = value.substr(1, value.size() - 2);
        }
        if (values.size() != 3) {
            return result;
        }
        result.state = values[0];
        result.code = values[1];
        result.escapedBytes = values[2];
        // Each byte takes four characters: for \x27 the first two are skipped and "27" is read as
        // hex. Eight account bytes thus come from 32 characters.
        for (size_t i = 0; i + 4 <= result.escapedBytes.size(); i += 4) {
            result.uinBytes += char(std::stoi(result.escapedBytes.substr(i + 2, 2), nullptr, 16));
        }
        return result;
    }

    // The code is the long one from Check. After the fetch, LastCaptchaAnswer for the same account
    // gives the text of this image.
    HttpAnswer FetchImage(const std::string& uin, const std::string& code) {
        return OriginGet(port_, LoginService::kCaptchaHost,
                         "/getimage?aid=46000101&uin=" + uin + "&r=0.1&vc_type=" + code);
    }

    // The u1 address is percent-encoded so that its own "?" and "=" cannot be taken for parts of
    // this query. The verify code goes in unescaped, which suits the "!", letters and digits used
    // here.
    static std::string LoginTarget(const std::string& uin, const std::string& digest,
                                   const std::string& verifyCode) {
        return "/login?u=" + uin + "&p=" + digest + "&verifycode=" + verifyCode +
               "&mibao_css=m_qzone&aid=15000101&u1=http%3A%2F%2Fimgcache.qq.com%2Fqzone%2Fv5%2F"
               "loginsucc.html%3Fpara%3Dizone&ptredirect=1&h=1&from_ui=1&dumy=&fp=loginerroralert"
               "&g=1&t=1&dummy=&g_tk=0";
    }

    // Signs 10001 in with the ready code of a check; the session key, or "" when the login
    // was refused (or the check asked for a captcha).
    std::string SignIn10001() {
        const CheckResult check = Check("10001");
        if (check.state != "0") {
            return "";
        }
        const HttpAnswer answer = OriginGet(
            port_, LoginService::kLoginHost,
            LoginTarget("10001", Digest("kelvarin-demo", check.uinBytes, check.code), check.code));
        // The value starts after the five characters of "skey=" and ends before the first
        // attribute.
        for (const std::string& cookie : answer.All("Set-Cookie")) {
            if (cookie.rfind("skey=", 0) == 0) {
                return cookie.substr(5, cookie.find(';') - 5);
            }
        }
        return "";
    }

    Sandbox sandbox_{Options()};
    int port_ = 0;
};

TEST_F(LoginServiceTest, ASessionEndsAfterItsLifetimeOrAtOnceWhenEnded) {
    // The clock shares ownership of the counter because the sandbox outlives this test body. It is
    // atomic because the sandbox answers on another thread while the test waits for the reply.
    auto now = std::make_shared<std::atomic<int64_t>>(1000);
    LoginService& login = sandbox_.login();
    login.SetSessionClock([now] { return now->load(); });
    login.SetSessionLifetime(3600);
    const std::string first = SignIn10001();
    ASSERT_FALSE(first.empty());
    *now += 3599;
    // The session began at 1000, so it still holds at 4599 and is over at 4600: the lifetime
    // itself is already too late.
    EXPECT_EQ(login.UinForSkey(first), std::optional<std::string>("10001"));
    *now += 1;
    EXPECT_FALSE(login.UinForSkey(first).has_value()) << "a day's session is over";

    const std::string second = SignIn10001();
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(login.UinForSkey(second), std::optional<std::string>("10001"));
    // EndSessions returns how many sessions it ended, and another account's sessions are left
    // alone.
    EXPECT_EQ(login.EndSessions("10002"), 0);
    EXPECT_EQ(login.UinForSkey(second), std::optional<std::string>("10001"));
    // At least one rather than exactly one, so the test does not depend on whether the expired
    // first session is still counted.
    EXPECT_GE(login.EndSessions("10001"), 1);
    EXPECT_FALSE(login.UinForSkey(second).has_value());
    // Ending sessions does not take away from the count of logins.
    EXPECT_EQ(login.LoginCount("10001"), 2);

    // A lifetime of 0 keeps sessions for ever.
    login.SetSessionLifetime(0);
    const std::string third = SignIn10001();
    *now += 10 * 365 * 86400;
    // Ten years of 365 days are 315360000 seconds, which fits an int before it is added to the
    // 64-bit clock.
    EXPECT_EQ(login.UinForSkey(third), std::optional<std::string>("10001"));
}

TEST_F(LoginServiceTest, WithCaptchaOnReloginAnAccountThatSignedInBeforeMustAnswerOne) {
    sandbox_.login().SetCaptchaOnRelogin(true);
    ASSERT_FALSE(SignIn10001().empty()) << "the first login needs no captcha";

    const CheckResult again = Check("10001");
    EXPECT_EQ(again.state, "1");
    // A ready code has four characters, so a longer one is the token to ask for an image with.
    ASSERT_GT(again.code.size(), 10u);
    // Without an image's answer the login is refused; with it, it goes through.
    HttpAnswer refused =
        OriginGet(port_, LoginService::kLoginHost,
                  LoginTarget("10001", Digest("kelvarin-demo", again.uinBytes, ""), ""));
    EXPECT_EQ(refused.body.substr(0, 10), "ptuiCB('7'");
    // The token still serves after the refusal above, so no second check is needed.
    ASSERT_EQ(FetchImage("10001", again.code).status, 200);
    // The test cannot read the picture, so it takes the answer from the service itself.
    const std::string answer = sandbox_.login().LastCaptchaAnswer("10001");
    const HttpAnswer accepted =
        OriginGet(port_, LoginService::kLoginHost,
                  LoginTarget("10001", Digest("kelvarin-demo", again.uinBytes, answer), answer));
    EXPECT_EQ(accepted.body.substr(0, 10), "ptuiCB('0'");
    // The first login and the one just accepted make two; the refused attempt is not counted.
    EXPECT_EQ(sandbox_.login().LoginCount("10001"), 2);
    // Another account that never signed in is not asked.
    EXPECT_EQ(Check("20001").state, "0");
}

TEST(LoginDigest, TestDigestMatchesAKnownVector) {
    // Worked out apart from this code base, for the demo password.
    EXPECT_EQ(Digest("kelvarin-demo", std::string("\0\0\0\0\0\0\x27\x11", 8), "!abc"),
              "387A5086ACAACD0F8786A2C5B2152153");
    // The lower-case code also covers the step that puts it in capitals.
    EXPECT_EQ(Digest("kelvarin-demo", std::string("\0\0\0\0\0\0\x27\x12", 8), "wxyz"),
              "6D10EDD5673C048542E31C4AF4B15466");
}

TEST_F(LoginServiceTest, CheckAnswersCarryTheCodeAndTheAccountBytes) {
    struct Case {
        const char* uin;
        bool captcha;
        const char* bytes;
    };
    // The account is written as eight bytes, highest first: 99999 is 0x1869F, and 4294967296 is 2
    // to the 32nd, which sets only the fifth byte from the end. 18446744073709551615 is the
    // largest 64-bit number. One more no longer fits and gives zeros, just as text that is not a
    // number does.
    const Case cases[] = {
        {"10001", false, R"(\x00\x00\x00\x00\x00\x00\x27\x11)"},
        {"10002", true, R"(\x00\x00\x00\x00\x00\x00\x27\x12)"},
        {"99999", false, R"(\x00\x00\x00\x00\x00\x01\x86\x9f)"},  // unknown: still a short code
        {"4294967296", false, R"(\x00\x00\x00\x01\x00\x00\x00\x00)"},
        {"18446744073709551615", false, R"(\xff\xff\xff\xff\xff\xff\xff\xff)"},
        {"18446744073709551616", false, R"(\x00\x00\x00\x00\x00\x00\x00\x00)"},
        {"abc", false, R"(\x00\x00\x00\x00\x00\x00\x00\x00)"},
        {"", false, R"(\x00\x00\x00\x00\x00\x00\x00\x00)"},
        {"1%27,%27x", false, R"(\x00\x00\x00\x00\x00\x00\x00\x00)"},  // quotes stay out
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uin);
        CheckResult result = Check(c.uin);
        ASSERT_EQ(result.answer.status, 200);
        EXPECT_NE(result.answer.First("Content-Type").find("gbk"), std::string::npos);
        EXPECT_EQ(result.escapedBytes, c.bytes) << result.answer.body;
        if (c.captcha) {
            EXPECT_EQ(result.state, "1");
            EXPECT_GT(result.code.size(), 10u);
        } else {
            EXPECT_EQ(result.state, "0");
            EXPECT_TRUE(Shaped(result.code, "!", 3, kCapitals)) << result.code;
        }
    }
}

TEST_F(LoginServiceTest, CaptchaImagesArePngsOfTheRememberedAnswer) {
    struct Case {
        const char* name;
        std::string target;
        std::string extraHeaders;
        const char* filedUnder;
    };
    // filedUnder is the account under which the answer must be found. The long form names it in
    // the query. The short form takes it from the uin cookie, without the "o" and the leading
    // zeros, or files the answer under "" when there is no cookie. No login took place here, so
    // the cookie's skey need not belong to a session.
    const Case cases[] = {
        {"long form", "/getimage?aid=46000101&uin=10002&r=0.1&vc_type=" + std::string(56, 'A'), "",
         "10002"},
        {"short form", "/getimage?aid=15000101&r=0.1", "", ""},
        {"short form in a session", "/getimage?aid=15000101&r=0.2",
         "Cookie: uin=o0000010001; skey=@x\r\n", "10001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpAnswer answer = OriginGet(port_, LoginService::kCaptchaHost, c.target, c.extraHeaders);
        ASSERT_EQ(answer.status, 200);
        EXPECT_EQ(answer.First("Content-Type"), "image/png");
        EXPECT_LT(answer.body.size(), 4096u);
        EXPECT_EQ(PngProblem(answer.body), "");
        EXPECT_TRUE(Shaped(sandbox_.login().LastCaptchaAnswer(c.filedUnder), "", 4, kCapitals));
    }
}

TEST_F(LoginServiceTest, LoginOutcomes) {
    // Chooses the verify code an attempt sends. The digest is made with the same code, so a wrong
    // code is never mixed up with a digest that does not fit it.
    enum class Verify { Issued, IssuedLower, Wrong, Empty, Captcha, CaptchaLower, StaleCaptcha };
    struct Case {
        const char* name;
        const char* uin;
        const char* password;
        Verify verify;
        char code;
        const char* message;  // UTF-8, as shown by the platform
    };
    const char* kBadPassword = "您输入的帐号或密码不正确，请重新输入。";
    const char* kBadCaptcha = "您输入的验证码有误，请重新输入。";
    // All cases share one sandbox, so the accounts sign in several times. That works because a
    // captcha on relogin is not switched on here. An unknown account gets the same answer as a
    // wrong password.
    const Case cases[] = {
        {"no captcha", "10001", "kelvarin-demo", Verify::Issued, '0', "登录成功！"},
        {"issued code in lower case", "10001", "kelvarin-demo", Verify::IssuedLower, '0',
         "登录成功！"},
        {"wrong password", "10001", "kelvarin-dem0", Verify::Issued, '3', kBadPassword},
        {"code not issued", "10001", "kelvarin-demo", Verify::Wrong, '4', kBadCaptcha},
        {"unknown account", "99999", "kelvarin-demo", Verify::Issued, '3', kBadPassword},
        {"captcha left empty", "10002", "kelvarin-demo", Verify::Empty, '7', "请输入验证码。"},
        {"wrong captcha", "10002", "kelvarin-demo", Verify::Wrong, '4', kBadCaptcha},
        {"captcha", "10002", "kelvarin-demo", Verify::Captcha, '0', "登录成功！"},
        {"captcha typed in lower case", "10002", "kelvarin-demo", Verify::CaptchaLower, '0',
         "登录成功！"},
        {"captcha of an older image", "10002", "kelvarin-demo", Verify::StaleCaptcha, '4',
         kBadCaptcha},
        {"captcha with a wrong password", "10002", "nope", Verify::Captcha, '3', kBadPassword},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CheckResult check = Check(c.uin);
        ASSERT_FALSE(check.code.empty());
        std::string verifyCode;
        switch (c.verify) {
            case Verify::Issued:
                verifyCode = check.code;
                break;
            case Verify::IssuedLower:
                verifyCode = check.code;
                for (char& ch : verifyCode) {
                    ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                }
                break;
            case Verify::Wrong:
                // Can match neither kind of right answer: ready codes have capitals after the "!",
                // and image answers consist of capitals only.
                verifyCode = "!111";
                break;
            case Verify::Empty:
                break;
            case Verify::Captcha:
            case Verify::CaptchaLower:
                ASSERT_EQ(FetchImage(c.uin, check.code).status, 200);
                verifyCode = sandbox_.login().LastCaptchaAnswer(c.uin);
                if (c.verify == Verify::CaptchaLower) {
                    for (char& ch : verifyCode) {
                        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                    }
                }
                break;
            case Verify::StaleCaptcha:
                ASSERT_EQ(FetchImage(c.uin, check.code).status, 200);
                verifyCode = sandbox_.login().LastCaptchaAnswer(c.uin);
                // Only the latest image counts; fetch until its answer differs.
                for (int i = 0; i < 50 && sandbox_.login().LastCaptchaAnswer(c.uin) == verifyCode;
                     ++i) {
                    FetchImage(c.uin, check.code);
                }
                break;
        }

        const std::string target =
            LoginTarget(c.uin, Digest(c.password, check.uinBytes, verifyCode), verifyCode);
        HttpAnswer answer = OriginGet(port_, LoginService::kLoginHost, target);
        ASSERT_EQ(answer.status, 200);
        EXPECT_NE(answer.First("Content-Type").find("gbk"), std::string::npos);
        // Ten characters are the eight of "ptuiCB('", the code and its closing quote. The check is
        // fatal because the rest of the round depends on the outcome.
        ASSERT_EQ(answer.body.substr(0, 10), std::string("ptuiCB('") + c.code + "'");
        // The body is GBK, so the UTF-8 text from the table has to be converted before the search.
        EXPECT_NE(answer.body.find(Gbk(c.message)), std::string::npos) << answer.body;

        const auto cookies = answer.All("Set-Cookie");
        if (c.code != '0') {
            EXPECT_TRUE(cookies.empty());
        } else {
            const std::string nick = c.uin == std::string("10001") ? "停车小王" : "验证码测试";
            // Compares the whole answer, down to the single space before the nickname.
            EXPECT_EQ(answer.body, Gbk("ptuiCB('0','0','http://imgcache.qq.com/qzone/v5/"
                                       "loginsucc.html?para=izone','0','登录成功！', '" +
                                       nick + "');"));
            // The account is padded to ten digits, so 10001 becomes o0000010001. The account must
            // not be longer than ten digits, or the count of zeros would wrap round.
            const std::string paddedUin = "o" + std::string(10 - strlen(c.uin), '0') + c.uin;
            std::string skey;
            bool uinCookie = false;
            for (const std::string& cookie : cookies) {
                // The ";" in the search makes sure the value ends there. The flag is gathered over
                // all cookies, so their order does not matter.
                uinCookie |= cookie.rfind("uin=" + paddedUin + ";", 0) == 0;
                if (cookie.rfind("skey=", 0) == 0) {
                    skey = cookie.substr(5, cookie.find(';') - 5);
                }
            }
            EXPECT_TRUE(uinCookie);
            EXPECT_TRUE(Shaped(skey, "@", 9, kKeyLetters)) << skey;
            EXPECT_EQ(sandbox_.login().UinForSkey(skey), std::optional<std::string>(c.uin));
        }

        // A verify code serves one attempt: the same request again is refused.
        if (c.verify != Verify::Empty && std::string(c.uin) != "99999") {
            // The code is used up by a refused login as well: after a wrong password the replay
            // gets '4', not '3' again. An empty code has nothing to use up, so that case is left
            // out.
            HttpAnswer replay = OriginGet(port_, LoginService::kLoginHost, target);
            EXPECT_EQ(replay.body.substr(0, 10), "ptuiCB('4'");
        }
    }
    EXPECT_FALSE(sandbox_.login().UinForSkey("@notissued").has_value());
}

TEST_F(LoginServiceTest, SessionCookiesLiveOnThePlatformDomain) {
    struct Case {
        const char* name;
        bool proxy;
        std::string host;    // the Host header, or the host of the absolute target
        const char* domain;  // expected Domain attribute, "" for a host-only cookie
    };
    const std::string loopback = "127.0.0.1:" + std::to_string(port_);
    // The Domain is the last two labels of the host name without its port: "a.b.sandbox.example"
    // gives "sandbox.example". An address or "localhost" gets none, which ties the cookie to that
    // host. Through the proxy the host is taken from the absolute target.
    const Case cases[] = {
        {"login host", false, "ptlogin2.qq.com", "qq.com"},
        {"login host through the proxy", true, "ptlogin2.qq.com:80", "qq.com"},
        {"deeper name", false, "a.b.sandbox.example", "sandbox.example"},
        {"loopback address", false, loopback, ""},
        {"loopback through the proxy", true, loopback, ""},
        {"localhost", false, "localhost", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every round needs a new check because a code serves only one login. The check goes to
        // its usual host; only the login's host changes.
        CheckResult check = Check("10001");
        const std::string target =
            LoginTarget("10001", Digest("kelvarin-demo", check.uinBytes, check.code), check.code);
        HttpAnswer answer = c.proxy ? ProxyGet(port_, "http://" + c.host + target)
                                    : OriginGet(port_, c.host, target);
        ASSERT_EQ(answer.body.substr(0, 10), "ptuiCB('0'");
        const auto cookies = answer.All("Set-Cookie");
        // At least the uin and the skey cookie, so the loop below cannot pass on an empty list.
        ASSERT_GE(cookies.size(), 2u);
        for (const std::string& cookie : cookies) {
            EXPECT_NE(cookie.find("; Path=/"), std::string::npos) << cookie;
            if (*c.domain != '\0') {
                EXPECT_NE(cookie.find(std::string("; Domain=") + c.domain), std::string::npos)
                    << cookie;
            } else {
                EXPECT_EQ(cookie.find("Domain="), std::string::npos) << cookie;
            }
        }
    }
}

}  // namespace
}  // namespace kelvarin::sandbox
