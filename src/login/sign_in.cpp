/*
 * Carries out one sign-in: account check, captcha when one is wanted, digest and login. The first
 * SignInOnce gathers the verify code and the account's bytes and passes them to the second, which
 * can also be called directly with values already at hand. No step is retried here.
 */
#include "login/sign_in.h"

#include "login/password_digest.h"

namespace kelvarin {

SignInAttempt SignInOnce(PlatformLogin& action, const std::string& account,
                         const std::string& secret, const CaptchaAnswerer& answerCaptcha,
                         std::string* captchaType) {
    std::string checkCode;
    CheckedAccount checked;
    // An answer that is not understood leaves both empty: the login then tells the outcome.
    CheckAccount(action, account, checkCode, checked.uinBytes);

    checked.verifyCode = checkCode;
    if (NamesCaptchaType(checkCode)) {
        if (captchaType != nullptr) {
            *captchaType = checkCode;
        }
        std::string image;
        // The image is fetched by a separate client built from the same session, which leaves
        // action's own request out of it.
        ApiClient captchaAction(action.session);
        // A failed fetch does not end the attempt: answerCaptcha is still asked, with an empty
        // image.
        if (!FetchCaptchaImage(captchaAction, account, checkCode, image)) {
            image.clear();
        }
        const std::optional<std::string> answer = answerCaptcha(image);
        // No value means the captcha was declined, and nothing is submitted; passwordHash is not
        // filled in then. An empty string is an answer and goes on to the login.
        if (!answer) {
            SignInAttempt refused;
            refused.captchaRefused = true;
            refused.result = SignInResult::kCaptchaEmpty;
            return refused;
        }
        checked.verifyCode = *answer;
    }
    return SignInOnce(action, account, secret, checked);
}

SignInAttempt SignInOnce(PlatformLogin& action, const std::string& account,
                         const std::string& secret, const CheckedAccount& checked) {
    SignInAttempt attempt;
    // Stored before the login is sent, so the caller gets the hash back even when the platform
    // refuses.
    attempt.passwordHash = PasswordHashFor(secret);
    const std::string digest =
        DigestPassword(attempt.passwordHash, checked.uinBytes, checked.verifyCode);
    // The verify code sent here must be the one mixed into the digest above.
    attempt.result = SubmitLogin(action, account, digest, checked.verifyCode);
    if (attempt.result == SignInResult::kSignedIn) {
        action.session.ReadSkeyCookie();
    }
    return attempt;
}

const char* LoginFailureMessage(SignInResult result) {
    switch (result) {
        case SignInResult::kWrongPassword:
            return "密码错误，请重试！";
        case SignInResult::kWrongCaptcha:
            return "验证码有误，请重试！";
        case SignInResult::kCaptchaEmpty:
            return "验证码为空，请输入验证码！";
        case SignInResult::kOtherRefusal:
            return "未知错误！";
        // These two have no text of their own and share the general one below, as does a value
        // outside the enum.
        case SignInResult::kNoAnswer:
        case SignInResult::kSignedIn:
            break;
    }
    return "登录失败，请重试！";
}

}  // namespace kelvarin
