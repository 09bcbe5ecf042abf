#include "gui/login/remembered_sign_in.h"

#include <utility>

#include "gui/common/gui_caller.h"
#include "login/sign_in.h"

namespace kelvarin::gui {

namespace {

using Outcome = RememberedSignInResult::Outcome;
using PersonNeeded = RememberedSignInResult::PersonNeeded;

}  // namespace

RememberedSignIn::RememberedSignIn(std::filesystem::path folder, std::uint32_t uin,
                                   PlatformSession& session, Done done)
    : folder_(std::move(folder)),
      uin_(uin),
      done_(std::move(done)),
      action_(session),
      caller_(std::make_unique<GuiCaller>()),
      thread_(clock_) {
    thread_.Start({});
    thread_.Post([this] { SignIn(); });
    thread_.Quit();  // one sign-in, then the thread ends
}

RememberedSignIn::~RememberedSignIn() {
    Abandon();
    thread_.Join();
}

void RememberedSignIn::Abandon() {
    abandoned_ = true;
    action_.request.Abandon();
}

void RememberedSignIn::SignIn() {
    RememberedSignInResult result;
    result.uin = uin_;
    result.account.uin = uin_;
    AccountLock lock(folder_, uin_);
    if (!lock.held()) {
        result.outcome = lock.busy() ? Outcome::kBusy : Outcome::kFailed;
        result.message = lock.message();
        Hand(std::move(result));
        return;
    }
    LoadAccount(result.account, folder_);
    if (!result.account.saveHash || result.account.hashs.empty()) {
        result.outcome = Outcome::kPersonNeeded;
        result.personNeeded = PersonNeeded::kNoRememberedHash;
        Hand(std::move(result));
        return;
    }

    const std::string account = std::to_string(uin_);
    std::string checkCode;
    std::string uinBytes;
    // The check is made here rather than inside a sign-in with a captcha answerer: that
    // would fetch an image nobody looks at, on a request that Abandon cannot reach.
    if (!CheckAccount(action_, account, checkCode, uinBytes)) {
        // A login after a check without an answer could only fail, or be taken for a
        // wrong password.
        result.outcome = Outcome::kFailed;
        result.message = LoginFailureMessage(SignInResult::kNoAnswer);
        result.reason = DescribeFailure(action_.request);
        Hand(std::move(result));
        return;
    }
    if (NamesCaptchaType(checkCode)) {
        result.outcome = Outcome::kPersonNeeded;
        result.personNeeded = PersonNeeded::kCaptcha;
        Hand(std::move(result));
        return;
    }
    const SignInAttempt attempt =
        SignInOnce(action_, account, result.account.hashs, CheckedAccount{uinBytes, checkCode});
    switch (attempt.result) {
        case SignInResult::kSignedIn:
            result.outcome = Outcome::kSignedIn;
            result.lock = std::move(lock);
            break;
        case SignInResult::kWrongPassword:
            result.outcome = Outcome::kPersonNeeded;
            result.personNeeded = PersonNeeded::kWrongPassword;
            break;
        case SignInResult::kWrongCaptcha:
        case SignInResult::kCaptchaEmpty:
            result.outcome = Outcome::kPersonNeeded;
            result.personNeeded = PersonNeeded::kCaptcha;
            break;
        case SignInResult::kNoAnswer:
        case SignInResult::kOtherRefusal:
            result.outcome = Outcome::kFailed;
            result.message = LoginFailureMessage(attempt.result);
            if (attempt.result == SignInResult::kNoAnswer) {
                result.reason = DescribeFailure(action_.request);
            }
            break;
    }
    Hand(std::move(result));
}

void RememberedSignIn::Hand(RememberedSignInResult result) {
    if (abandoned_) {
        return;
    }
    // Shared, as the work posted must be copyable and the claim is not.
    auto shared = std::make_shared<RememberedSignInResult>(std::move(result));
    caller_->Post([this, shared] {
        if (abandoned_ || !done_) {
            return;
        }
        // Taken out first: the owner may destroy this object from inside it.
        const Done done = std::exchange(done_, nullptr);
        done(std::move(*shared));
    });
}

}  // namespace kelvarin::gui
