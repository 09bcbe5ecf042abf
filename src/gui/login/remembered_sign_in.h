#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/clock.h"
#include "base/message_thread.h"
#include "login/platform_login.h"
#include "settings/account_lock.h"
#include "settings/account_settings.h"
#include "transport/platform_session.h"

namespace kelvarin::gui {

class GuiCaller;

// How signing an account in again on its remembered hash ended.
struct RememberedSignInResult {
    enum class Outcome {
        kSignedIn,      // the session carries the login; lock holds the claim
        kPersonNeeded,  // the login dialog must take over: see personNeeded
        kBusy,          // another program (or another claim in this one) plays the account
        kFailed,        // no answer, a refusal the platform did not explain, or no claim
    };
    // Why a person must sign the account in; kNone unless the outcome is kPersonNeeded.
    enum class PersonNeeded {
        kNone,
        kNoRememberedHash,  // nothing went out
        kCaptcha,           // the platform asks for a captcha (none was fetched)
        kWrongPassword,     // the platform refused the hash; never tried again by itself
    };

    std::uint32_t uin = 0;
    Outcome outcome = Outcome::kFailed;
    PersonNeeded personNeeded = PersonNeeded::kNone;
    // The claim on the account, handed over with kSignedIn only; empty otherwise.
    std::optional<AccountLock> lock;
    // The account's record as read for the sign-in (uin set, the rest defaults when it has
    // no file). Holds the remembered hash: never log it.
    AccountSettings account;
    // For kBusy and kFailed: the claim's own message, or the login window's message for the
    // sign-in's result (LoginFailureMessage).
    std::string message;
    // For a sign-in that got no answer: what the transfer said, in a few words (the login
    // window shows it on a line of its own under message); empty otherwise.
    std::string reason;
};

// Signs one account in to the platform again on the password hash its record remembers, with
// no window and off the windows' thread, so that a window can bring back several accounts at
// once, each in its own PlatformSession. The account is claimed before any request. A
// captcha or a refused hash is no job for a worker: the account is handed back for the login
// dialog, and a refused hash is never sent again (the platform locks accounts that keep
// trying). Made on the windows' thread; `done` runs there once, with the result, unless the
// sign-in was abandoned or this object is gone first. The owner may destroy it from `done`.
class RememberedSignIn {
public:
    using Done = std::function<void(RememberedSignInResult result)>;

    // Starts at once. `folder` is the settings folder; session must outlive this object, and
    // is used by nothing else until `done` has run.
    RememberedSignIn(std::filesystem::path folder, std::uint32_t uin, PlatformSession& session,
                     Done done);
    // Abandons the sign-in if it is still under way and waits for its thread: about a second
    // at most.
    ~RememberedSignIn();
    RememberedSignIn(const RememberedSignIn&) = delete;
    RememberedSignIn& operator=(const RememberedSignIn&) = delete;

    // For a program that is ending: the request under way fails within about a second, later
    // ones at once, and `done` does not run. Abandon every sign-in first, then destroy them,
    // so that their requests end together.
    void Abandon();

    std::uint32_t uin() const { return uin_; }

private:
    void SignIn();
    void Hand(RememberedSignInResult result);

    const std::filesystem::path folder_;
    const std::uint32_t uin_;
    Done done_;
    std::atomic<bool> abandoned_ = false;
    PlatformLogin action_;
    RealClock clock_;
    // Made on the windows' thread: what is posted to it after this object is gone is dropped.
    std::unique_ptr<GuiCaller> caller_;
    // Last: its thread, which uses everything above, ends first.
    MessageLoop thread_;
};

}  // namespace kelvarin::gui
