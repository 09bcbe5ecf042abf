/*
 * Runs the login's requests one after another on a message thread. Each handler takes its texts
 * from the view, makes its request through the shared action_ and calls the view back on this same
 * thread, so the view must carry results over to its own. Once abandoned_ is set, waiting messages
 * are dropped and a request that returns late reports nothing.
 */
#include "gui/login/logic_login.h"

namespace kelvarin::gui {

LogicLogin::LogicLogin(LoginView& view) : view_(view), thread_(clock_) {
    thread_.Start([this](const ThreadMessage& message) { Handle(message); },
                  [this] {
                      std::function<void()> onEnded;
                      {
                          std::lock_guard lock(onEndedMutex_);
                          // Moved out under the lock but called after its release, so the callback
                          // may itself call Quit without deadlock.
                          onEnded = std::move(onEnded_);
                      }
                      // Set before the callback runs, which can therefore rely on it.
                      ended_ = true;
                      if (onEnded) {
                          onEnded();
                      }
                  });
}

LogicLogin::~LogicLogin() {
    thread_.Quit();
    thread_.Join();
}

bool LogicLogin::Post(unsigned message) {
    return thread_.Post(message);
}

void LogicLogin::Quit(std::function<void()> onEnded) {
    {
        std::lock_guard lock(onEndedMutex_);
        // Stored before the thread is told to quit; otherwise it could end first and find no
        // callback to call.
        onEnded_ = std::move(onEnded);
    }
    thread_.Quit();
}

void LogicLogin::Abandon() {
    // The flag goes up before the request is cut short, so the handler that wakes from it already
    // sees the flag and returns.
    abandoned_ = true;
    action_.request.Abandon();
}

void LogicLogin::Join() {
    thread_.Join();
}

void LogicLogin::Handle(const ThreadMessage& message) {
    if (abandoned_) {
        return;
    }
    switch (message.message) {
        case WM_LOGIN_CHECK:
            Check();
            break;
        case WM_LOGIN_CAPTCHA:
            FetchCaptcha();
            break;
        case WM_LOGIN_SUBMIT:
            Submit();
            break;
        default:
            break;
    }
}

void LogicLogin::Check() {
    LoginView::Texts texts = view_.TakeTexts();
    // The previous check's values stand when this one gets no understandable answer.
    CheckAccount(action_, texts.account, texts.checkCode, texts.uinBytes);
    if (abandoned_) {
        return;
    }
    view_.OnCheckResult(texts.checkCode, texts.uinBytes);
}

void LogicLogin::FetchCaptcha() {
    const LoginView::Texts texts = view_.TakeTexts();
    std::string bytes;
    if (!FetchCaptchaImage(action_, texts.account, texts.checkCode, bytes)) {
        bytes.clear();
    }
    if (abandoned_) {
        return;
    }
    view_.OnCaptchaImage(bytes);
}

void LogicLogin::Submit() {
    const LoginView::Texts texts = view_.TakeTexts();
    const LoginResult result = SubmitLogin(action_, texts.account, texts.digest, texts.captchaText);
    if (abandoned_) {
        return;
    }
    // The failure text is read only when no answer came, and before another request can use
    // action_; other results carry an empty reason.
    view_.OnLoginResult(
        result, result == LOGIN_NO_ANSWER ? DescribeFailure(action_.request) : std::string());
}

}  // namespace kelvarin::gui
