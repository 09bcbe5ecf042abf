#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "service.h"

namespace kelvarin::sandbox {

// An account of the imitated platform. Texts are UTF-8.
struct DemoAccount {
    std::string uin;
    std::string password;
    std::string nick;
    bool captcha = false;  // the account check always demands a captcha
    // One of a fleet: begins as 10001 does, and is no friend of the other demo accounts (so
    // that a thousand of them do not make every park's friend list a thousand long).
    bool fleet = false;
};

// 10001 (no captcha) and 10002 (always a captcha), both with the password "kelvarin-demo".
std::vector<DemoAccount> DefaultDemoAccounts();

// Accounts of a fleet: kFirstFleetAccount, kFirstFleetAccount + 1, ... count of them, each
// with the password "kelvarin-demo" and no captcha.
constexpr int kFirstFleetAccount = 20001;
constexpr int kMaxFleetAccounts = 10000;
std::vector<DemoAccount> FleetAccounts(int count);

// The platform's web login: account check, captcha image and login, answering in the
// platform's JavaScript callbacks with GBK text. Safe to call from several threads at once.
class LoginService : public Service {
public:
    using Log = std::function<void(const std::string&)>;

    // The compiled-in hosts of the client.
    static constexpr const char* kCheckHost = "check.ptlogin2.qq.com";
    static constexpr const char* kCaptchaHost = "captcha.qq.com";
    static constexpr const char* kLoginHost = "ptlogin2.qq.com";

    LoginService(std::vector<DemoAccount> accounts, Log log);

    std::vector<std::string> Hosts() const override;
    bool Handle(const Request& request, Response& response) override;

    // The answer shown by the latest captcha image fetched for the account (the short image
    // form, which names no account, is filed under the account of the request's uin cookie,
    // or under ""); empty when no image was fetched.
    std::string LastCaptchaAnswer(const std::string& uin) const;

    // The account a session key was issued to by a successful login, while the session
    // lasts.
    std::optional<std::string> UinForSkey(const std::string& skey) const;

    // Another account than `besides` with a live login whose session key has token as its
    // platform token (the g_tk of that login's requests); nullopt when there is none.
    std::optional<std::string> OtherUinForToken(int64_t token, const std::string& besides) const;

    // How long a session key is good for, in seconds of the session clock; 0: for ever.
    void SetSessionLifetime(int64_t seconds);
    // The clock sessions are timed on (seconds since 1970); wall-clock time until set. The
    // game sets its world's clock, so that sessions end on the same time as the play.
    void SetSessionClock(std::function<int64_t()> now);
    // An account that has signed in once is asked for a captcha at every later login.
    void SetCaptchaOnRelogin(bool demand);
    // Ends every session of the account at once (of every account for ""); returns how many.
    int EndSessions(const std::string& uin);
    // Successful logins of the account so far.
    int LoginCount(const std::string& uin) const;

    const std::vector<DemoAccount>& accounts() const { return accounts_; }

private:
    struct AccountState {
        std::string shortCode;         // the ready verify code of the latest check
        std::string pendingCaptcha;    // answer of the latest image, until a login uses it
        bool captchaDemanded = false;  // the latest check asked for a captcha
        int logins = 0;
    };
    struct Session {
        std::string uin;
        int64_t issuedAt = 0;
        int32_t token = 0;  // the platform token of the session key
    };

    void Check(const Request& request, Response& response);
    void Image(const Request& request, Response& response);
    void Login(const Request& request, Response& response);
    const DemoAccount* Find(const std::string& uin) const;
    std::string NewSession(const std::string& uin);
    // The session clock's time; called under mutex_.
    int64_t SessionNow() const;
    // Whether the session has run its time; called under mutex_.
    bool Expired(const Session& session) const;

    std::vector<DemoAccount> accounts_;
    Log log_;
    mutable std::mutex mutex_;
    std::map<std::string, AccountState> state_;          // by uin, demo accounts only
    std::map<std::string, std::string> captchaAnswers_;  // by uin, latest image wins
    std::map<std::string, Session> sessions_;            // by skey
    std::deque<std::string> sessionOrder_;               // oldest first, to bound sessions_
    int64_t sessionLifetime_ = 0;
    std::function<int64_t()> sessionNow_;
    bool captchaOnRelogin_ = false;
};

// The 8 bytes the platform mixes into the password digest: the account number as a 64-bit
// big-endian integer; 8 zero bytes for text that is not such a number.
std::string UinBytes(const std::string& uin);

}  // namespace kelvarin::sandbox
