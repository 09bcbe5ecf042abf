#pragma once

#include <functional>
#include <optional>
#include <string>

#include "login/platform_login.h"

namespace kelvarin {

// Asked when the platform wants a captcha: gets the image bytes (empty when none could be
// fetched) and returns the typed answer, or nothing to give up.
using CaptchaAnswerer = std::function<std::optional<std::string>(const std::string& image)>;

struct SignInAttempt {
    LoginResult result = LOGIN_OTHER;
    // The password hash the attempt used: what "remember the password" keeps.
    std::string passwordHash;
    bool captchaRefused = false;  // the answerer gave up
};

// One sign-in as the login window runs it: the account check, a captcha when the check asks
// for one, the digest and the login. `secret` is the typed password or a remembered hash (a
// text of 32 or more characters is taken as the hash). On success the skey cookie is read and
// the token computed. When given, captchaType receives the captcha type the check named before
// the answerer is asked (a prompt that fetches another image needs it).
SignInAttempt SignInOnce(PlatformLogin& action, const std::string& account,
                         const std::string& secret, const CaptchaAnswerer& answerCaptcha,
                         std::string* captchaType = nullptr);

// The login window's message for a failed attempt.
const char* LoginFailureMessage(LoginResult result);

}  // namespace kelvarin
