/*
 * Plays a player's browser over plain HTTP on loopback and turns the answers into values a test
 * can check. Signing in leaves a session key in the player; requests sent through Get and Post
 * then carry it as a cookie, and its hash goes out as g_tk. Opening the game uses that key and
 * collects the uid, client version and token, the last two of which game calls append to their
 * bodies. So sign-in comes first, then opening the game, then the calls.
 */
#include "game_test_client.h"

#include <httplib.h>
#include <iconv.h>
#include <json/reader.h>
#include <openssl/evp.h>

#include <cctype>
#include <memory>
#include <utility>

#include "sandbox.h"

namespace kelvarin::sandbox::test {
namespace {

// Gives the 16 raw digest bytes, not hex text, since the login digest hashes them again as they
// are.
std::string Md5(const std::string& data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), out, &length, EVP_md5(), nullptr);
    return std::string(reinterpret_cast<char*>(out), length);
}

// Upper-case digits matter: the login digest hashes this text again, and lower-case hex would give
// another result. The unsigned loop variable keeps b >> 4 within 0 to 15, where a negative char
// would index before the table.
std::string Hex(const std::string& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

std::string Upper(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

// Eight bytes, most significant first, filled from the last one back: 10001 is 0x2711 and gives
// six zero bytes, then 0x27 and 0x11.
std::string UinBytes(const std::string& uin) {
    uint64_t value = std::stoull(uin);
    std::string bytes(8, '\0');
    for (int i = 7; i >= 0; --i) {
        bytes[static_cast<size_t>(i)] = static_cast<char>(value & 0xFF);
        value >>= 8;
    }
    return bytes;
}

std::string Convert(const std::string& text, const char* to, const char* from) {
    iconv_t cd = iconv_open(to, from);
    // Room for four output bytes per input byte, more than either direction needs: a two-byte GBK
    // character takes three bytes in UTF-8.
    std::string out(text.size() * 4 + 8, '\0');
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* outPtr = out.data();
    size_t outLeft = out.size();
    iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    // iconv lowers outLeft by what it wrote, so this cuts the unused tail of zero bytes.
    out.resize(out.size() - outLeft);
    return out;
}

// The session key out of a Set-Cookie header, "" when it is another cookie.
std::string SessionKey(const std::string& setCookie) {
    if (setCookie.rfind("skey=", 0) != 0) {
        return {};
    }
    // "skey=abc; path=/" has its semicolon at 8, so 8 - 5 = 3 characters are taken. Without a
    // semicolon the count becomes huge and substr takes the rest.
    return setCookie.substr(5, setCookie.find(';') - 5);
}

}  // namespace

std::string ToGbk(const std::string& utf8) {
    return Convert(utf8, "GBK", "UTF-8");
}

std::string FromGbk(const std::string& gbk) {
    return Convert(gbk, "UTF-8", "GBK");
}

Json::Value ParseJson(const std::string& text) {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors)) {
        // A fresh null value rather than root, which a failed parse may leave partly filled.
        return Json::Value();
    }
    return root;
}

Json::Value ParseWrapped(const std::string& text) {
    const size_t open = text.find('{');
    const size_t close = text.rfind('}');
    if (open == std::string::npos || close == std::string::npos || close < open) {
        return Json::Value();
    }
    return ParseJson(text.substr(open, close - open + 1));
}

// The search for the opening quote starts at the key itself, so the key must stand unquoted in the
// text: uid : "42" gives 42, but with "uid" in quotes its own closing quote would be taken as the
// opening one. The first occurrence counts, even inside a longer word.
std::string QuotedAfter(const std::string& text, const std::string& key) {
    const size_t at = text.find(key);
    if (at == std::string::npos) {
        return {};
    }
    const size_t open = text.find('"', at);
    const size_t close = open == std::string::npos ? open : text.find('"', open + 1);
    return close == std::string::npos ? std::string{} : text.substr(open + 1, close - open - 1);
}

GamePlayer::GamePlayer(Sandbox& sandbox, std::string uin, std::string password)
    : sandbox_(sandbox),
      port_(sandbox.port()),
      uin_(std::move(uin)),
      password_(std::move(password)) {}

// Starts at 5381 and takes hash * 33 + byte for each character, wrapping at 32 bits: no key gives
// 5381, the key "a" gives 5381 * 33 + 97 = 177670. Bytes from 0x80 up count as negative numbers.
// The final mask clears the top bit, so the value goes into a URL without a minus sign.
int32_t GamePlayer::gtk() const {
    uint32_t hash = 5381;
    for (char c : skey_) {
        hash =
            hash * 33u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
    }
    return static_cast<int32_t>(hash & 0x7FFFFFFFu);
}

std::string GamePlayer::Cookies() const {
    // Pads the number with zeros to ten digits, 10001 becoming o0000010001. The size test keeps
    // the unsigned subtraction from wrapping on longer numbers.
    std::string uinCookie = "o" + std::string(uin_.size() < 10 ? 10 - uin_.size() : 0, '0') + uin_;
    return "uin=" + uinCookie + (skey_.empty() ? "" : "; skey=" + skey_);
}

Answer GamePlayer::Get(const std::string& host, const std::string& target) const {
    // The connection goes to loopback whatever the host; the Host header names the service wanted.
    // Without a response the answer keeps status 0 and an empty body.
    httplib::Client client("127.0.0.1", port_);
    httplib::Headers headers = {{"Host", host}, {"Cookie", Cookies()}};
    Answer answer;
    if (auto result = client.Get(target.c_str(), headers)) {
        answer.status = result->status;
        answer.contentType = result->get_header_value("Content-Type");
        answer.body = result->body;
    }
    return answer;
}

Answer GamePlayer::Post(const std::string& host, const std::string& target,
                        const std::string& body) const {
    httplib::Client client("127.0.0.1", port_);
    httplib::Headers headers = {{"Host", host}, {"Cookie", Cookies()}};
    Answer answer;
    // The body is sent as given, so callers percent-encode it themselves.
    if (auto result =
            client.Post(target.c_str(), headers, body, "application/x-www-form-urlencoded")) {
        answer.status = result->status;
        answer.contentType = result->get_header_value("Content-Type");
        answer.body = result->body;
    }
    return answer;
}

bool GamePlayer::SignIn() {
    httplib::Client client("127.0.0.1", port_);
    auto check = client.Get(("/check?uin=" + uin_ + "&appid=15000101&r=0.5").c_str(),
                            {{"Host", "check.ptlogin2.qq.com"}});
    if (!check) {
        return false;
    }
    // ptui_checkVC('state','code','bytes');
    const std::string& text = check->body;
    // Skips the state by looking for the first quote after the first comma, then takes the text up
    // to the next quote.
    const size_t first = text.find('\'', text.find(',') + 1);
    const std::string code = text.substr(first + 1, text.find('\'', first + 1) - first - 1);
    std::string verifyCode = code;
    // State 1 asks for a captcha. The image is requested first, then its answer is read straight
    // from the sandbox, as nothing here can read the picture.
    if (text.find("ptui_checkVC('1'") == 0) {
        client.Get(("/getimage?aid=46000101&uin=" + uin_ + "&r=0.1&vc_type=" + code).c_str(),
                   {{"Host", "captcha.qq.com"}});
        verifyCode = sandbox_.login().LastCaptchaAnswer(uin_);
    }
    // The inner hash takes 16 raw password digest bytes plus the 8 account bytes; the outer one
    // takes its 32 hex characters plus the code in upper case. The login request itself sends the
    // code unchanged.
    const std::string digest =
        Hex(Md5(Hex(Md5(Md5(password_) + UinBytes(uin_))) + Upper(verifyCode)));
    auto login = client.Get(
        ("/login?u=" + uin_ + "&p=" + digest + "&verifycode=" + verifyCode + "&aid=15000101&g_tk=0")
            .c_str(),
        {{"Host", "ptlogin2.qq.com"}});
    if (!login) {
        return false;
    }
    // The answer may set several cookies; an empty skey is passed over, and the last filled one
    // wins.
    for (size_t i = 0; i < login->get_header_value_count("Set-Cookie"); ++i) {
        const std::string key = SessionKey(login->get_header_value("Set-Cookie", i));
        if (!key.empty()) {
            skey_ = key;
        }
    }
    return !skey_.empty();
}

bool GamePlayer::OpenGame() {
    const Answer frame = Get(kFrameHost,
                             "/cgi-bin/qzapps/appframe.cgi?appid=347&qz_ver=6&pf=qzone"
                             "&g_tk=" +
                                 std::to_string(gtk()) + "&r=0.42");
    const Json::Value credentials = ParseWrapped(frame.body);
    if (credentials["ret"].asInt() != 0) {
        return false;
    }
    const Json::Value& data = credentials["data"];
    const Answer canvas = Get(kGameHost, "/?qz_height=950&openid=" + data["openid"].asString() +
                                             "&openkey=" + data["openkey"].asString() +
                                             "&pf=qzone&pfkey=" + data["pfkey"].asString() +
                                             "&qz_ver=6&appcanvas=1&params=&via=QZ.MYAPP");
    const size_t env = canvas.body.find("var app_env");
    if (env == std::string::npos || env == 0) {
        return false;
    }
    const size_t open = canvas.body.find('{', env);
    // The first closing brace ends the block, so app_env must hold no nested object. Cutting it
    // out keeps the key searches below from matching elsewhere on the page.
    const size_t close = canvas.body.find('}', env);
    const std::string block = canvas.body.substr(open, close - open + 1);
    uid_ = QuotedAfter(block, "uid");
    clientVersion_ = QuotedAfter(block, "client_version");
    token_ = std::stoll(QuotedAfter(block, "server_time"));
    return !uid_.empty();
}

// The counter c starts at 0 and rises by one with each call of this player, whatever the answer;
// the token stays the same until set_token changes it.
std::string GamePlayer::CallRaw(const std::string& body) {
    const std::string full = body + "&c=" + std::to_string(calls_++) +
                             "&client_version=" + clientVersion_ +
                             "&client_token=" + std::to_string(token_);
    return Post(kGameHost, "/api/", full).body;
}

Json::Value GamePlayer::Call(const std::string& body) {
    return ParseJson(CallRaw(body));
}

}  // namespace kelvarin::sandbox::test
