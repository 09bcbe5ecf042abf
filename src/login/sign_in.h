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
    SignInResult result = SignInResult::kOtherRefusal;
    // The password hash the attempt used: what "remember the password" keeps.
    std::string passwordHash;
    bool captchaRefused = false;  // the answerer gave up
};

// What a sign-in goes on with after its account check: the account's bytes the check gave,
// and the verify code (the check's own code, or the captcha's answer when it asked for one).
struct CheckedAccount {
    std::string uinBytes;
    std::string verifyCode;
};

// One sign-in: the account check, a captcha when the check asks for one, the digest and the
// login. `secret` is a typed password or a remembered hash (PasswordHashFor tells them apart).
// On success the skey cookie is read and the token computed. When given, captchaType receives
// the captcha type the check named before the answerer is asked (a prompt that fetches another
// image needs it).
SignInAttempt SignInOnce(PlatformLogin& action, const std::string& account,
                         const std::string& secret, const CaptchaAnswerer& answerCaptcha,
                         std::string* captchaType = nullptr);

// The same sign-in for a caller that has made the account check and has the verify code at
// hand (the login window checks as soon as an account is chosen and takes a captcha's answer
// in a row of its own): the digest and the login, nothing asked before them.
SignInAttempt SignInOnce(PlatformLogin& action, const std::string& account,
                         const std::string& secret, const CheckedAccount& checked);

// The login window's message for a failed attempt.
const char* LoginFailureMessage(SignInResult result);

}  // namespace kelvarin
