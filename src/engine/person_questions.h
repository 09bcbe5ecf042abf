#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace kelvarin {

// The platform wants a captcha before it signs the account in again.
struct CaptchaRequest {
    std::uint32_t uin = 0;
    std::string captchaType;  // as the account check named it; a prompt may fetch another image
    std::string image;        // the image fetched for this login; empty when none could be
};

// The questions the engine puts to a person when it signs in again after the platform ended
// its session. A question is handed over and the call returns; the answer comes back through
// the reply, called once, from any thread, possibly before the call returns. No answer (the
// person declined, or there is nobody to ask) makes the engine stop signing in by itself
// until it is started again. The engine waits for the reply, but gives up waiting as soon as
// it is told to stop or quit; a reply after that goes nowhere.
class PersonQuestions {
public:
    using Reply = std::function<void(std::optional<std::string> answer)>;

    virtual ~PersonQuestions() = default;

    // The captcha's answer.
    virtual void AskCaptcha(const CaptchaRequest& request, Reply reply) = 0;
    // No password hash is remembered, or the platform refused it: the account's password.
    virtual void AskPassword(std::uint32_t uin, Reply reply) = 0;
};

}  // namespace kelvarin
