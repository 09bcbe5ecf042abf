#include "login/sign_in.h"

#include "base/unicode.h"
#include "login/password_digest.h"

namespace kelvarin {

namespace {

constexpr size_t kHashLength = 32;

}  // namespace

SignInAttempt SignInOnce(PlatformLogin& action, const std::string& account,
                         const std::string& secret, const CaptchaAnswerer& answerCaptcha,
                         std::string* captchaType) {
    SignInAttempt attempt;
    std::string checkCode;
    std::string uinBytes;
    CheckAccount(action, account, checkCode, uinBytes);

    std::string verifyCode = checkCode;
    if (Utf8Length(checkCode) > kReadyCheckCodeLength) {
        if (captchaType != nullptr) {
            *captchaType = checkCode;
        }
        std::string image;
        ApiClient captchaAction(action.session);
        if (!FetchCaptchaImage(captchaAction, account, checkCode, image)) {
            image.clear();
        }
        const std::optional<std::string> answer = answerCaptcha(image);
        if (!answer) {
            attempt.captchaRefused = true;
            attempt.result = LOGIN_CAPTCHA_EMPTY;
            return attempt;
        }
        verifyCode = *answer;
    }

    attempt.passwordHash = Utf8Length(secret) < kHashLength ? HashPassword(secret) : secret;
    const std::string digest = DigestPassword(attempt.passwordHash, uinBytes, verifyCode);
    attempt.result = SubmitLogin(action, account, digest, verifyCode);
    if (attempt.result == LOGIN_OK) {
        action.session.ReadSkeyCookie();
    }
    return attempt;
}

const char* LoginFailureMessage(LoginResult result) {
    switch (result) {
        case LOGIN_BAD_PASSWORD:
            return "密码错误，请重试！";
        case LOGIN_BAD_CAPTCHA:
            return "验证码有误，请重试！";
        case LOGIN_CAPTCHA_EMPTY:
            return "验证码为空，请输入验证码！";
        case LOGIN_OTHER:
            return "未知错误！";
        case LOGIN_NO_ANSWER:
        case LOGIN_OK:
            break;
    }
    return "登录失败，请重试！";
}

}  // namespace kelvarin
