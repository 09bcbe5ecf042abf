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
};

// 10001 (no captcha) and 10002 (always a captcha), both with the password "kelvarin-demo".
std::vector<DemoAccount> DefaultDemoAccounts();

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

    // The account a session key was issued to by a successful login.
    std::optional<std::string> UinForSkey(const std::string& skey) const;

    const std::vector<DemoAccount>& accounts() const { return accounts_; }

private:
    struct AccountState {
        std::string shortCode;       // the ready verify code of the latest check
        std::string pendingCaptcha;  // answer of the latest image, until a login uses it
    };

    void Check(const Request& request, Response& response);
    void Image(const Request& request, Response& response);
    void Login(const Request& request, Response& response);
    const DemoAccount* Find(const std::string& uin) const;
    std::string NewSession(const std::string& uin);

    std::vector<DemoAccount> accounts_;
    Log log_;
    mutable std::mutex mutex_;
    std::map<std::string, AccountState> state_;          // by uin, demo accounts only
    std::map<std::string, std::string> captchaAnswers_;  // by uin, latest image wins
    std::map<std::string, std::string> sessions_;        // skey -> uin
    std::deque<std::string> sessionOrder_;               // oldest first, to bound sessions_
};

// The 8 bytes the platform mixes into the password digest: the account number as a 64-bit
// big-endian integer; 8 zero bytes for text that is not such a number.
std::string UinBytes(const std::string& uin);

}  // namespace kelvarin::sandbox
