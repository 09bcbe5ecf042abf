#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "login/platform_login.h"
#include "login/sign_in.h"

namespace kelvarin {

// Signs the playing account in to the platform again once its session has ended. The engine
// holds one; tests may give it another.
class PlatformRelogin {
public:
    // Gets the image bytes (empty when none could be fetched) and the captcha type the check
    // named; returns the answer, or nothing when nobody gives one.
    using CaptchaQuestion = std::function<std::optional<std::string>(
        const std::string& image, const std::string& captchaType)>;

    virtual ~PlatformRelogin() = default;
    // One login with secret (a typed password or the remembered hash). On kSignedIn the
    // session cookie and the platform session's token are those of the new login.
    virtual SignInAttempt SignIn(const std::string& account, const std::string& secret,
                                 const CaptchaQuestion& askCaptcha) = 0;
};

// The login window's own sign-in, against the platform's login hosts.
class PlatformSignIn final : public PlatformRelogin {
public:
    explicit PlatformSignIn(PlatformSession& session) : action_(session) {}
    SignInAttempt SignIn(const std::string& account, const std::string& secret,
                         const CaptchaQuestion& askCaptcha) override;

private:
    PlatformLogin action_;
};

}  // namespace kelvarin
