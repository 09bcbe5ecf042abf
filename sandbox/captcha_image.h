#pragma once

#include <string>
#include <string_view>

namespace kelvarin::sandbox {

// Letters a captcha answer is made of: no I, O or Q, which read like digits or each other.
inline constexpr std::string_view kCaptchaLetters = "ABCDEFGHJKLMNPRSTUVWXYZ";

// A small PNG that shows the text (letters A-Z) on a speckled background, each letter a
// little out of line, as the platform's captcha images are.
std::string DrawCaptchaPng(std::string_view text);

}  // namespace kelvarin::sandbox
