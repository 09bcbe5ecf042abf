#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "transport/api_client.h"

namespace kelvarin {

// The platform's web login: account check, captcha image and login.
class PlatformLogin : public ApiClient {
public:
    using ApiClient::ApiClient;
};

// How one sign-in ended. The numbers of the platform's refusals are those of its answer.
enum class SignInResult : std::int32_t {
    kSignedIn = 0,
    kNoAnswer = 1,  // no answer at all: the request failed
    kWrongPassword = 3,
    kWrongCaptcha = 4,
    kOtherRefusal = 5,  // an answer none of the others matches
    kCaptchaEmpty = 7,
};

// Every caller's image buffer: an image of this many bytes or more is dropped whole.
constexpr size_t kCaptchaCapacity = 4096;

// A check code longer than this names the captcha type instead of being a ready verify code.
constexpr size_t kReadyCheckCodeLength = 10;

// True when an account check's code names a captcha type: the platform wants a captcha
// answered, and the code is no verify code itself.
bool NamesCaptchaType(std::string_view checkCode);

// Asks the platform whether the account needs a captcha. Returns true when the answer was
// understood, with checkCode and uinBytes written; otherwise they keep their previous values.
bool CheckAccount(PlatformLogin& action, const std::string& account, std::string& checkCode,
                  std::string& uinBytes);

// The parsing half of CheckAccount: reads "ptui_checkVC('a','b','\x..')" answers.
bool ParseCheckAnswer(std::string_view answer, std::string& checkCode, std::string& uinBytes);

// Fetches a captcha image. Returns false when the request failed (image untouched);
// otherwise true with the image bytes in image, or image empty when the answer was empty or
// did not fit in capacity bytes (never cut).
bool FetchCaptchaImage(ApiClient& action, const std::string& account, const std::string& vcType,
                       std::string& image, size_t capacity = kCaptchaCapacity);

SignInResult SubmitLogin(PlatformLogin& action, const std::string& account,
                         const std::string& digest, const std::string& verifyCode);

// The result code of a login answer; a pattern counts only at the answer's first character.
SignInResult ClassifyLoginAnswer(std::string_view answer);

// The paths of the three requests, before the token is appended.
std::string CheckAccountPath(const std::string& account, double fraction);
std::string CaptchaImagePath(const std::string& account, const std::string& vcType,
                             double fraction);
std::string LoginPath(const std::string& account, const std::string& digest,
                      const std::string& verifyCode, const std::string& imageCacheHost);

}  // namespace kelvarin
