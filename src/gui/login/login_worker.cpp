/*
 * Carries out the login dialog's requests on a thread of their own. A posted message names only
 * the step: its handler first takes one set of texts from the view, then makes the request through
 * the shared action_ and hands the answer back to the view. Abandoning keeps later answers from
 * being reported.
 */
#include "gui/login/login_worker.h"

#include "login/sign_in.h"

namespace kelvarin::gui {

LoginWorker::LoginWorker(LoginView& view, PlatformSession& session)
    : view_(view), action_(session), thread_(clock_) {
    thread_.Start([this](LoginMessage message) { Handle(message); }, {},
                  [this] {
                      // Moved out under the lock but called after its release, so the callback may
                      // itself call Quit() without deadlocking on onEndedMutex_.
                      std::function<void()> onEnded;
                      {
                          std::lock_guard lock(onEndedMutex_);
                          onEnded = std::move(onEnded_);
                      }
                      ended_ = true;
                      if (onEnded) {
                          onEnded();
                      }
                  });
}

LoginWorker::~LoginWorker() {
    // The thread has to end before the members go, since its handlers use view_ and action_.
    thread_.Quit();
    thread_.Join();
}

bool LoginWorker::Post(LoginMessage message) {
    return thread_.Post(message);
}

void LoginWorker::Quit(std::function<void()> onEnded) {
    {
        // Stored before the thread is told to quit; set afterwards, it could miss the end handler
        // and never be called.
        std::lock_guard lock(onEndedMutex_);
        onEnded_ = std::move(onEnded);
    }
    thread_.Quit();
}

void LoginWorker::Abandon() {
    // Raised before the request is broken off, so a handler returning from it already finds the
    // flag set.
    abandoned_ = true;
    action_.request.Abandon();
}

void LoginWorker::Join() {
    thread_.Join();
}

void LoginWorker::Handle(LoginMessage message) {
    if (abandoned_) {
        return;
    }
    switch (message) {
        case LoginMessage::CheckAccount:
            Check();
            break;
        case LoginMessage::FetchCaptcha:
            FetchCaptcha();
            break;
        case LoginMessage::Submit:
            Submit();
            break;
    }
}

void LoginWorker::Check() {
    LoginView::Texts texts = view_.TakeTexts();
    // The previous check's values stand when this one gets no understandable answer.
    CheckAccount(action_, texts.account, texts.checkCode, texts.uinBytes);
    // Tested again because Abandon() may have come during the request.
    if (abandoned_) {
        return;
    }
    view_.OnCheckResult(texts.checkCode, texts.uinBytes);
}

void LoginWorker::FetchCaptcha() {
    const LoginView::Texts texts = view_.TakeTexts();
    std::string bytes;
    if (!FetchCaptchaImage(action_, texts.account, texts.checkCode, bytes)) {
        // Drops anything a failed fetch left behind, as empty bytes tell the view there is no
        // image.
        bytes.clear();
    }
    if (abandoned_) {
        return;
    }
    view_.OnCaptchaImage(bytes);
}

void LoginWorker::Submit() {
    const LoginView::Texts texts = view_.TakeTexts();
    // The dialog has checked the account and shown the captcha itself: the sign-in goes on
    // from there.
    const SignInAttempt attempt = SignInOnce(action_, texts.account, texts.secret,
                                             CheckedAccount{texts.uinBytes, texts.captchaText});
    if (abandoned_) {
        return;
    }
    view_.OnLoginResult(attempt, attempt.result == SignInResult::kNoAnswer
                                     ? DescribeFailure(action_.request)
                                     : std::string());
}

}  // namespace kelvarin::gui
