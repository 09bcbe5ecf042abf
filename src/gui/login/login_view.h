#pragma once

#include <string>

#include "login/sign_in.h"

namespace kelvarin::gui {

// The login dialog as its worker sees it. Every call is made on the worker's thread and
// returns at once: the dialog hands what it is told to its own thread as a copy.
class LoginView {
public:
    // The dialog's texts, copied when the dialog posted the message in hand, so that edits
    // made while a request is under way do not disturb it.
    struct Texts {
        std::string account;
        std::string secret;       // the typed password or the remembered hash, at the login
        std::string captchaText;  // the verify code to send, at the login
        std::string checkCode;    // of the last account check
        std::string uinBytes;     // of the last account check
    };

    virtual ~LoginView() = default;

    virtual Texts TakeTexts() = 0;
    // After every account check, with the check's answer (the previous values when the check
    // got no understandable answer).
    virtual void OnCheckResult(const std::string& checkCode, const std::string& uinBytes) = 0;
    // A fetched captcha image's bytes, empty when none could be had. The view decodes them on
    // its own thread: Qt's image readers share state that is not for worker threads.
    virtual void OnCaptchaImage(const std::string& bytes) = 0;
    // `reason` says in a few words why a login that got no answer failed (empty otherwise).
    virtual void OnLoginResult(const SignInAttempt& attempt, const std::string& reason) = 0;
};

}  // namespace kelvarin::gui
