#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>

namespace kelvarin::sandbox {
class Sandbox;
}

namespace kelvarin::sandbox::test {

// The hosts the game's services were installed under in these tests.
constexpr const char* kFrameHost = "appframe.test.qq.com";
constexpr const char* kGameHost = "game.test.qq.com";
constexpr const char* kStaticHost = "static.test.qq.com";

struct Answer {
    int status = 0;
    std::string contentType;
    std::string body;  // raw bytes
};

// A player's browser against the sandbox, built from plain HTTP: the platform login, the
// application frame, the canvas page and the game's calls. It shares nothing with the
// program's own protocol code.
class GamePlayer {
public:
    GamePlayer(Sandbox& sandbox, std::string uin, std::string password = "kelvarin-demo");

    // The platform login (with the captcha when the account asks for one); true when a
    // session key came back.
    bool SignIn();
    // Frame credentials, then the canvas page; true when the page carried the game's values.
    bool OpenGame();

    Answer Get(const std::string& host, const std::string& target) const;
    Answer Post(const std::string& host, const std::string& target, const std::string& body) const;

    // One game call with the client's three trailing parameters; the answer parsed as JSON
    // (a null value when it does not parse).
    Json::Value Call(const std::string& body);
    std::string CallRaw(const std::string& body);

    const std::string& uin() const { return uin_; }
    const std::string& skey() const { return skey_; }
    const std::string& uid() const { return uid_; }
    int64_t token() const { return token_; }
    int32_t gtk() const;
    void set_token(int64_t token) { token_ = token; }
    void set_skey(std::string skey) { skey_ = std::move(skey); }

private:
    std::string Cookies() const;

    Sandbox& sandbox_;
    int port_;
    std::string uin_;
    std::string password_;
    std::string skey_;
    std::string uid_;
    std::string clientVersion_;
    int64_t token_ = 0;
    int calls_ = 0;
};

// Parses JSON the way the program's readers take it: bytes pass through, \u escapes become
// UTF-8. A null value when it does not parse.
Json::Value ParseJson(const std::string& text);

// The text of the first "{" to the last "}" of a script answer, parsed.
Json::Value ParseWrapped(const std::string& text);

// The legacy code page and back, with the test's own converter.
std::string ToGbk(const std::string& utf8);
std::string FromGbk(const std::string& gbk);

// The value between the quotes after `key` in a text, "" when there is none.
std::string QuotedAfter(const std::string& text, const std::string& key);

}  // namespace kelvarin::sandbox::test
