/*
 * Adapts SignInOnce to the re-login interface: the captcha callback holds captchaType by
 * reference, so it passes on whatever SignInOnce has stored there by then.
 */
#include "engine/platform_relogin.h"

namespace kelvarin {

SignInAttempt PlatformSignIn::SignIn(const std::string& account, const std::string& secret,
                                     const CaptchaQuestion& askCaptcha) {
    std::string captchaType;
    return SignInOnce(
        action_, account, secret,
        [&](const std::string& image) { return askCaptcha(image, captchaType); }, &captchaType);
}

}  // namespace kelvarin
