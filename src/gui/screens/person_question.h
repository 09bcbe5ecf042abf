#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/person_questions.h"

namespace kelvarin::gui {

// A question an account's engine asks a person, and where the answer goes.
struct PersonQuestion {
    enum class Kind { kCaptcha, kPassword };
    using Reply = std::function<void(std::optional<std::string> answer)>;

    std::uint32_t uin = 0;
    Kind kind = Kind::kCaptcha;
    CaptchaRequest captcha;  // for a captcha: what the platform asked for
    // Called once: with the answer, or with nothing when the prompt was cancelled, the
    // account went, or the window ended first.
    Reply reply;
};

}  // namespace kelvarin::gui
