#pragma once

#include <atomic>

#include "base/clock.h"
#include "base/message_thread.h"
#include "gui/login/login_view.h"
#include "login/platform_login.h"

namespace kelvarin::gui {

// What the login dialog asks of its worker (no data: the worker asks its view for copies).
enum class LoginMessage {
    CheckAccount,  // does the account need a captcha?
    FetchCaptcha,  // a new captcha image
    Submit,        // the login itself
};

// The thread that makes the login dialog's requests, one at a time and in the order asked,
// so that the dialog stays responsive while the platform answers. Each message's request is
// followed by the view's completion call for it.
class LoginWorker {
public:
    // The requests go out with session's hosts; a successful login is kept in it.
    LoginWorker(LoginView& view, PlatformSession& session);
    // Ends the thread.
    ~LoginWorker();
    LoginWorker(const LoginWorker&) = delete;
    LoginWorker& operator=(const LoginWorker&) = delete;

    // False once the worker has been told to stop: the message is dropped.
    bool Post(LoginMessage message);

    // Lets the messages already queued run, then ends the thread. Returns at once; ended()
    // turns true when the thread has done its last work, and onEnded (set before Quit) then
    // runs on the worker thread.
    void Quit(std::function<void()> onEnded = {});
    // For a program that is ending: the request under way fails within about a second, later
    // ones at once, and no completion call follows them. Any thread.
    void Abandon();
    bool ended() const { return ended_; }
    // Waits for the thread; after Abandon, soon.
    void Join();

private:
    void Handle(LoginMessage message);
    void Check();
    void FetchCaptcha();
    void Submit();

    LoginView& view_;
    PlatformLogin action_;
    RealClock clock_;
    MessageThread<LoginMessage> thread_;
    std::atomic<bool> ended_ = false;
    std::atomic<bool> abandoned_ = false;
    std::function<void()> onEnded_;
    std::mutex onEndedMutex_;
};

}  // namespace kelvarin::gui
