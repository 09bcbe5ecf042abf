/*
 * Imitates the platform's three-step web login. Check hands out a verify code or demands a
 * captcha, Image draws the captcha and files its answer, and Login compares code and password
 * digest, then issues a session key through NewSession. The steps meet in state_, which holds the
 * codes last issued to each demo account, so a login needs an earlier check or image. Later
 * requests are tied to an account by looking their key or token up in sessions_. One mutex guards
 * everything that changes after construction; it is not recursive, so Expired and SessionNow leave
 * the locking to their callers.
 */
#include "login_service.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <utility>

#include "captcha_image.h"
#include "digest.h"
#include "gbk.h"
#include "http_parse.h"
#include "platform_token.h"
#include "random_text.h"

namespace kelvarin::sandbox {
namespace {

// Promises GBK, so bodies sent with it must be converted from the UTF-8 of this source or be plain
// ASCII.
constexpr const char* kJavaScript = "application/x-javascript; charset=gbk";
constexpr const char* kSuccessPage = "http://imgcache.qq.com/qzone/v5/loginsucc.html?para=izone";
constexpr const char* kBadPassword = "您输入的帐号或密码不正确，请重新输入。";
constexpr const char* kBadCaptcha = "您输入的验证码有误，请重新输入。";
constexpr const char* kEmptyCaptcha = "请输入验证码。";
constexpr const char* kWelcome = "登录成功！";
// Bounds the remembered captcha answers and the session keys, each on its own.
constexpr size_t kMaxRemembered = 10000;

std::string AsciiUpper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

bool IsAccountNumber(const std::string& text) {
    return !text.empty() && text.size() <= 20 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Text placed inside a JavaScript string literal of an answer.
std::string JsQuoted(const std::string& text) {
    std::string out;
    for (char c : text) {
        // Testing single bytes works on UTF-8, where the bytes of a longer character are all above
        // 127. In GBK a second byte can equal a backslash, so the quoting has to come before
        // Callback converts the text.
        if (c == '\'' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out;
}

// The account number as the uin cookie writes it: "o" and at least ten digits.
std::string CookieUin(const std::string& uin) {
    // 10001 becomes "o0000010001"; Image undoes this when it reads the cookie back.
    return "o" + std::string(uin.size() < 10 ? 10 - uin.size() : 0, '0') + uin;
}

// A cookie set by one login host must be sent to the platform's other hosts, so it goes on
// the registrable domain; an address or a single-label name can only carry host cookies.
std::string CookieAttributes(const std::string& host) {
    std::string attributes = "; Path=/";
    if (host.empty() || IsIpAddress(host) || host.find('.') == std::string::npos) {
        return attributes;
    }
    size_t last = host.rfind('.');
    // "ptlogin2.qq.com" is cut after its last dot but one, giving Domain=qq.com; a host with a
    // single dot is used whole. When the only dot comes first, last - 1 would wrap around, hence
    // the test for 0.
    size_t second = last == 0 ? std::string::npos : host.rfind('.', last - 1);
    return attributes +
           "; Domain=" + (second == std::string::npos ? host : host.substr(second + 1));
}

// Fills in the client's callback with result code, address, message and nick. Only nick is quoted,
// because the callers pass constants of this file or literals for the rest.
void Callback(Response& response, const char* code, const std::string& url, const char* message,
              const std::string& nick) {
    response.contentType = kJavaScript;
    response.body = Utf8ToGbk(std::string("ptuiCB('") + code + "','0','" + url + "','0','" +
                              message + "', '" + JsQuoted(nick) + "');");
}

}  // namespace

std::vector<DemoAccount> DefaultDemoAccounts() {
    return {{"10001", "kelvarin-demo", "停车小王", false},
            {"10002", "kelvarin-demo", "验证码测试", true}};
}

std::vector<DemoAccount> FleetAccounts(int count) {
    std::vector<DemoAccount> accounts;
    for (int n = 0; n < count; ++n) {
        const std::string uin = std::to_string(kFirstFleetAccount + n);
        // Filled by position, so the order of DemoAccount's members matters: the last two values
        // are captcha and fleet.
        accounts.push_back({uin, "kelvarin-demo", "车队" + uin, false, true});
    }
    return accounts;
}

std::string UinBytes(const std::string& uin) {
    uint64_t value = 0;
    if (IsAccountNumber(uin)) {
        auto [end, error] = std::from_chars(uin.data(), uin.data() + uin.size(), value);
        // Twenty digits can exceed 64 bits; such a number fails here and gives the same zero bytes
        // as text that is no number.
        if (error != std::errc{} || end != uin.data() + uin.size()) {
            value = 0;
        }
    }
    std::string bytes(8, '\0');
    for (int i = 7; i >= 0; --i) {
        // Filled from the last byte backwards: 10001 is 0x2711, so the final two bytes are 0x27
        // and 0x11 and the six before them 0.
        bytes[static_cast<size_t>(i)] = static_cast<char>(value & 0xFF);
        value >>= 8;
    }
    return bytes;
}

LoginService::LoginService(std::vector<DemoAccount> accounts, Log log)
    : accounts_(std::move(accounts)), log_(std::move(log)) {}

std::vector<std::string> LoginService::Hosts() const {
    return {kCheckHost, kCaptchaHost, kLoginHost};
}

// Chooses by path alone; false leaves the response untouched for a path that is not one of the
// login's.
bool LoginService::Handle(const Request& request, Response& response) {
    if (request.path == "/check") {
        Check(request, response);
    } else if (request.path == "/getimage") {
        Image(request, response);
    } else if (request.path == "/login") {
        Login(request, response);
    } else {
        return false;
    }
    return true;
}

std::string LoginService::LastCaptchaAnswer(const std::string& uin) const {
    std::lock_guard lock(mutex_);
    auto it = captchaAnswers_.find(uin);
    return it == captchaAnswers_.end() ? std::string{} : it->second;
}

std::optional<std::string> LoginService::UinForSkey(const std::string& skey) const {
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(skey);
    if (it == sessions_.end()) {
        return std::nullopt;
    }
    // An expired session is only hidden here; it stays in the map until NewSession pushes it out
    // or EndSessions removes it.
    if (Expired(it->second)) {
        return std::nullopt;
    }
    return it->second.uin;
}

std::optional<std::string> LoginService::OtherUinForToken(int64_t token,
                                                          const std::string& besides) const {
    std::lock_guard lock(mutex_);
    // The map is keyed by session key, so finding a token takes a walk over the sessions, of which
    // there are at most kMaxRemembered.
    for (const auto& [skey, session] : sessions_) {
        if (session.token == token && session.uin != besides && !Expired(session)) {
            return session.uin;
        }
    }
    return std::nullopt;
}

bool LoginService::Expired(const Session& session) const {
    // Works from the time of issue, so a changed lifetime also applies to sessions already open.
    // With a lifetime of 3600, a key issued at 1000 is refused from 4600 on.
    return sessionLifetime_ > 0 && SessionNow() - session.issuedAt >= sessionLifetime_;
}

void LoginService::SetSessionLifetime(int64_t seconds) {
    std::lock_guard lock(mutex_);
    sessionLifetime_ = std::max<int64_t>(seconds, 0);
}

void LoginService::SetSessionClock(std::function<int64_t()> now) {
    std::lock_guard lock(mutex_);
    // Sessions already open keep the issue time of the former clock, so set this before the first
    // login. The function is called with mutex_ held and must not call back into this service.
    sessionNow_ = std::move(now);
}

void LoginService::SetCaptchaOnRelogin(bool demand) {
    std::lock_guard lock(mutex_);
    captchaOnRelogin_ = demand;
}

int LoginService::EndSessions(const std::string& uin) {
    std::lock_guard lock(mutex_);
    int ended = 0;
    for (auto it = sessions_.begin(); it != sessions_.end();) {
        if (uin.empty() || it->second.uin == uin) {
            // The key stays behind in sessionOrder_. That does no harm: when its turn comes,
            // NewSession erases a key that is no longer there.
            it = sessions_.erase(it);
            ++ended;
        } else {
            ++it;
        }
    }
    return ended;
}

int LoginService::LoginCount(const std::string& uin) const {
    std::lock_guard lock(mutex_);
    // Looked up with find, as the index operator would add an entry for a uin that is no demo
    // account.
    auto it = state_.find(uin);
    return it == state_.end() ? 0 : it->second.logins;
}

int64_t LoginService::SessionNow() const {
    return sessionNow_ ? sessionNow_() : static_cast<int64_t>(std::time(nullptr));
}

// Takes no lock, because accounts_ does not change after construction; for the same reason the
// pointer stays good as long as the service. Callers may hold mutex_.
const DemoAccount* LoginService::Find(const std::string& uin) const {
    auto it = std::find_if(accounts_.begin(), accounts_.end(),
                           [&](const DemoAccount& account) { return account.uin == uin; });
    return it == accounts_.end() ? nullptr : &*it;
}

void LoginService::Check(const Request& request, Response& response) {
    const std::string uin = request.Param("uin");
    const DemoAccount* account = Find(uin);

    std::string escaped;
    // The unsigned type keeps b >> 4 between 0 and 15; a negative char would index outside
    // kDigits. For 10001 the text ends in \x27\x11, which the client's JavaScript turns into
    // bytes.
    for (unsigned char b : UinBytes(uin)) {
        static constexpr char kDigits[] = "0123456789abcdef";
        escaped += "\\x";
        escaped += kDigits[b >> 4];
        escaped += kDigits[b & 0x0F];
    }

    bool demand = account != nullptr && account->captcha;
    // An unknown account gets an ordinary answer but no entry in state_, which would otherwise
    // grow with every number asked for. Login then refuses it.
    if (account != nullptr) {
        std::lock_guard lock(mutex_);
        AccountState& known = state_[uin];
        demand = demand || (captchaOnRelogin_ && known.logins > 0);
        known.captchaDemanded = demand;
    }
    std::string state = "0";
    std::string code;
    if (demand) {
        // A code longer than ten characters tells the client to show a captcha of this type.
        state = "1";
        code = RandomText("0123456789ABCDEF", 56);
    } else {
        // Four characters, short enough for the client to use the code directly instead of showing
        // a captcha.
        code = "!" + RandomText(kCaptchaLetters, 3);
        if (account != nullptr) {
            std::lock_guard lock(mutex_);
            state_[uin].shortCode = code;
        }
    }
    response.contentType = kJavaScript;
    response.body = "ptui_checkVC('" + state + "','" + code + "','" + escaped + "');";
}

void LoginService::Image(const Request& request, Response& response) {
    // The short form names no account; the session's uin cookie says whose it is.
    std::string uin = request.Param("uin");
    if (uin.empty()) {
        auto cookie = request.cookies.find("uin");
        if (cookie != request.cookies.end() && !cookie->second.empty()) {
            uin = cookie->second.substr(cookie->second[0] == 'o' ? 1 : 0);
            // Removes the padding zeros. For a value of zeros only, the search finds nothing and
            // the minimum turns that into erasing the whole text.
            uin.erase(0, std::min(uin.find_first_not_of('0'), uin.size()));
        }
    }
    if (!IsAccountNumber(uin)) {
        uin.clear();
    }

    const std::string answer = RandomText(kCaptchaLetters, 4);
    response.contentType = "image/png";
    // Drawn before the lock is taken, so that other requests need not wait for the picture.
    response.body = DrawCaptchaPng(answer);
    {
        std::lock_guard lock(mutex_);
        // Only a new key can make the map grow, so replacing an answer drops nothing. The answer
        // Login compares is kept separately in state_ and is not affected.
        if (captchaAnswers_.size() >= kMaxRemembered && captchaAnswers_.count(uin) == 0) {
            captchaAnswers_.erase(captchaAnswers_.begin());
        }
        captchaAnswers_[uin] = answer;
        if (Find(uin) != nullptr) {
            state_[uin].pendingCaptcha = answer;
        }
    }
    // Logged after the lock is released, so the log function may itself call this service.
    if (log_) {
        log_("captcha for " + (uin.empty() ? std::string("(no account)") : uin) + ": " + answer);
    }
}

void LoginService::Login(const Request& request, Response& response) {
    const std::string uin = request.Param("u");
    const std::string verifyCode = request.Param("verifycode");
    const DemoAccount* account = Find(uin);
    if (account == nullptr) {
        Callback(response, "3", "", kBadPassword, "");
        return;
    }

    std::string expected;
    {
        std::lock_guard lock(mutex_);
        AccountState& state = state_[uin];
        const bool captcha = account->captcha || state.captchaDemanded;
        // Returns before the code is taken, so a form sent without a code does not use up the
        // image already shown.
        if (captcha && verifyCode.empty()) {
            Callback(response, "7", "", kEmptyCaptcha, "");
            return;
        }
        // Each code serves one attempt, so a captcha cannot be reused to try passwords.
        expected = std::exchange(captcha ? state.pendingCaptcha : state.shortCode, "");
    }
    // Nothing is expected when no code was issued or the last one is spent. Without the first test
    // an empty verify code would then match.
    if (expected.empty() || AsciiUpper(verifyCode) != AsciiUpper(expected)) {
        Callback(response, "4", "", kBadCaptcha, "");
        return;
    }

    const std::string hash = Md5(Utf8ToGbk(account->password));
    // The inner hash is joined to the account bytes without HexUpper; the two results after it go
    // on as upper-case hexadecimal. The verify code is upper-cased as in the comparison above, so
    // its case does not change the digest.
    const std::string digest =
        HexUpper(Md5(HexUpper(Md5(hash + UinBytes(uin))) + AsciiUpper(verifyCode)));
    if (AsciiUpper(request.Param("p")) != digest) {
        Callback(response, "3", "", kBadPassword, "");
        if (log_) {
            log_("login of " + uin + " refused: wrong password");
        }
        return;
    }

    // NewSession locks mutex_ itself, so the lock taken above must have ended by here.
    const std::string skey = NewSession(uin);
    const std::string attributes = CookieAttributes(request.host);
    response.setCookies = {"uin=" + CookieUin(uin) + attributes, "skey=" + skey + attributes,
                           "ptisp=ctc" + attributes, "pt2gguin=" + CookieUin(uin) + attributes};
    Callback(response, "0", kSuccessPage, kWelcome, account->nick);
    if (log_) {
        log_("login of " + uin + " accepted");
    }
}

std::string LoginService::NewSession(const std::string& uin) {
    static constexpr const char* kKeyLetters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string skey = "@" + RandomText(kKeyLetters, 9);
    std::lock_guard lock(mutex_);
    // The key issued longest ago goes first, whether or not its session is still alive. Each key
    // in sessions_ also stands in sessionOrder_, so bounding the queue bounds the map.
    if (sessionOrder_.size() >= kMaxRemembered) {
        sessions_.erase(sessionOrder_.front());
        sessionOrder_.pop_front();
    }
    sessions_[skey] = Session{uin, SessionNow(), PlatformToken(skey)};
    sessionOrder_.push_back(skey);
    // This count is what makes Check demand a captcha at later logins when captchaOnRelogin_ is
    // set.
    ++state_[uin].logins;
    return skey;
}

}  // namespace kelvarin::sandbox
