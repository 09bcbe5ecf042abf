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

enum LoginResult : std::int32_t {
    LOGIN_OK = 0,
    LOGIN_NO_ANSWER = 1,
    LOGIN_BAD_PASSWORD = 3,
    LOGIN_BAD_CAPTCHA = 4,
    LOGIN_OTHER = 5,
    LOGIN_CAPTCHA_EMPTY = 7,
};

// Every caller's image buffer: an image of this many bytes or more is dropped whole.
constexpr size_t kCaptchaCapacity = 4096;

// A check code longer than this names the captcha type instead of being a ready verify code.
constexpr size_t kReadyCheckCodeLength = 10;

// Asks the platform whether the account needs a captcha. checkCode and uinBytes are written
// only when the answer was understood; otherwise they keep their previous values.
void CheckAccount(PlatformLogin& action, const std::string& account, std::string& checkCode,
                  std::string& uinBytes);

// The parsing half of CheckAccount: reads "ptui_checkVC('a','b','\x..')" answers.
bool ParseCheckAnswer(std::string_view answer, std::string& checkCode, std::string& uinBytes);

// Fetches a captcha image. Returns false when the request failed (image untouched);
// otherwise true with the image bytes in image, or image empty when the answer was empty or
// did not fit in capacity bytes (never cut).
bool FetchCaptchaImage(ApiClient& action, const std::string& account, const std::string& vcType,
                       std::string& image, size_t capacity = kCaptchaCapacity);

LoginResult SubmitLogin(PlatformLogin& action, const std::string& account,
                        const std::string& digest, const std::string& verifyCode);

// The result code of a login answer; a pattern counts only at the answer's first character.
LoginResult ClassifyLoginAnswer(std::string_view answer);

// The paths of the three requests, before the token is appended.
std::string CheckAccountPath(const std::string& account, double fraction);
std::string CaptchaImagePath(const std::string& account, const std::string& vcType,
                             double fraction);
std::string LoginPath(const std::string& account, const std::string& digest,
                      const std::string& verifyCode, const std::string& imageCacheHost);

}  // namespace kelvarin
