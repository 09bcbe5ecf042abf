// Signing in again when the platform ends the login while the engine plays.
#include <string>

#include "base/string_format.h"
#include "engine/game_codes.h"
#include "engine/game_engine.h"
#include "game/answer_envelope.h"
#include "settings/account_record.h"

namespace kelvarin {

namespace {

// Logins within one re-login: a wrong captcha answer, or a wrong password typed by a person,
// is asked again this often before the try counts as failed.
constexpr int kLoginsPerRelogin = 3;

bool IsLoginRequiredAnswer(const std::string& answer) {
    // A refusal names its code in digits; most answers can be let through without parsing.
    if (answer.find(std::to_string(kMcLoginRequired)) == std::string::npos) {
        return false;
    }
    // The digits may also turn up elsewhere, say in a gold figure, so a hit counts only once the
    // parsed mc matches.
    AnswerEnvelope envelope;
    return ParseAnswer(answer, envelope) && envelope.mc == kMcLoginRequired;
}

}  // namespace

// Judges an answer before its caller uses it. The whole re-login, including the wait for a person,
// runs inside this call, and kResend comes back only after both the platform and the game sign-in
// succeeded.
GameApi::AnswerVerdict GameEngine::GuardAnswer(const std::string& answer) {
    if (!IsLoginRequiredAnswer(answer)) {
        return GameApi::AnswerVerdict::kKeep;
    }
    // A refusal met while signing in, or while the queue waits for the next try, is lost.
    if (renewing_ || !signedIn_) {
        // Without the renewing_ test, a refusal of the re-login's own game request could start a
        // second re-login inside the first.
        return GameApi::AnswerVerdict::kLost;
    }
    Log("登录已过期, 正在重新登录...");
    signedIn_ = false;
    // Stays set when the re-login fails; this method clears it only on success.
    sessionLost_ = true;
    if (!SignInAgain(true)) {
        return GameApi::AnswerVerdict::kLost;
    }
    sessionLost_ = false;
    return GameApi::AnswerVerdict::kResend;
}

// Signs in to the platform first and then to the game, which is skipped when the platform login
// fails. Success resets the retry delay, a missing person stops the timer, and any other failure
// schedules another try.
bool GameEngine::SignInAgain(bool restartBackoff) {
    renewing_ = true;
    PublishState();
    const PlatformOutcome platform = PlatformSignInAgain();
    const bool inGame =
        platform == PlatformOutcome::kSignedIn && GameSignIn() == GameSignInResult::kSignedIn;
    renewing_ = false;
    if (inGame) {
        ++relogins_;
        signInRetryDelay_ = 0;
        Log("重新登录成功!");
        return true;
    }
    // While this is false, GuardAnswer reports a further login refusal as lost instead of starting
    // another re-login.
    signedIn_ = false;
    if (platform == PlatformOutcome::kPersonNeeded) {
        personNeeded_ = true;
        signInRetryDelay_ = 0;
        thread_.KillTimer();
        Log("需要人工登录, 已停止自动重新登录, 请点击“开始”重试 ...", LogLevel::kError,
            {{"event", "person_needed"}});
        return false;
    }
    ScheduleSignInRetry(restartBackoff);
    // The delay is in seconds and the division drops the remainder: 90 shows as 1 minute, while
    // retry_seconds keeps 90.
    Log(StringPrintf("重新登录失败, %d分钟后重试...", static_cast<int>(signInRetryDelay_ / 60)),
        LogLevel::kWarning, {{"event", "sign_in_failed"}, {"retry_seconds", signInRetryDelay_}});
    return false;
}

// Works from one settings snapshot. The secret is the remembered hash or, failing that, a typed
// password, and askPerson replaces it in place so that the next login uses the new one.
GameEngine::PlatformOutcome GameEngine::PlatformSignInAgain() {
    const AccountSettings settings = account_.Snapshot();
    const std::string account = std::to_string(settings.uin);
    std::string secret = settings.saveHash ? settings.hashs : std::string();
    bool typed = false;
    const auto askPerson = [&](const char* why) {
        Log(why, LogLevel::kError);
        const std::optional<std::string> password =
            AskPerson([&](PersonQuestions& questions, PersonQuestions::Reply reply) {
                questions.AskPassword(settings.uin, std::move(reply));
            });
        // An empty password counts as no answer, just like a declined question or a wait ended by
        // stop or quit.
        if (!password || password->empty()) {
            return false;
        }
        secret = *password;
        typed = true;
        return true;
    };
    if (secret.empty() && !askPerson("没有保存的密码, 请输入密码重新登录...")) {
        return PlatformOutcome::kPersonNeeded;
    }

    const PlatformRelogin::CaptchaQuestion askCaptcha = [&](const std::string& image,
                                                            const std::string& captchaType) {
        Log("重新登录需要输入验证码...", LogLevel::kWarning);
        return AskPerson([&](PersonQuestions& questions, PersonQuestions::Reply reply) {
            questions.AskCaptcha(CaptchaRequest{settings.uin, captchaType, image},
                                 std::move(reply));
        });
    };
    // Wrong captchas and wrong passwords draw on the same count: a wrong captcha, a wrong password
    // and another wrong captcha use up all three logins and end in kFailed.
    for (int login = 0; login < kLoginsPerRelogin; ++login) {
        const SignInAttempt attempt = relogin_.SignIn(account, secret, askCaptcha);
        switch (attempt.result) {
            case SignInResult::kSignedIn:
                // Only a typed password brings a hash worth storing; otherwise the login used the
                // remembered one. The record is locked because settings is merely a copy.
                if (typed && settings.saveHash) {
                    auto record = account_.Lock();
                    record->hashs = attempt.passwordHash;
                    SaveAccount(record, account_.folder());
                }
                return PlatformOutcome::kSignedIn;
            case SignInResult::kWrongCaptcha:
                Log("验证码有误, 请重新输入...", LogLevel::kWarning);
                // Leaves the switch, not the loop, so the next login runs with the same secret.
                break;
            case SignInResult::kWrongPassword:
                // Never tried again by itself: a run of wrong passwords locks the account.
                if (!askPerson("密码错误, 已停止自动重新登录, 请重新输入密码...")) {
                    return PlatformOutcome::kPersonNeeded;
                }
                break;
            case SignInResult::kCaptchaEmpty:
                // A refused captcha means waiting for a person; an empty one for another reason is
                // left to the scheduled retry.
                return attempt.captchaRefused ? PlatformOutcome::kPersonNeeded
                                              : PlatformOutcome::kFailed;
            case SignInResult::kNoAnswer:
            case SignInResult::kOtherRefusal:
                return PlatformOutcome::kFailed;
        }
    }
    return PlatformOutcome::kFailed;
}

void GameEngine::ResumeQueue() {
    if (runWhenSignedIn_) {
        thread_.SetTimer(Clock::Duration{1000});
    } else {
        thread_.KillTimer();
        Log("暂停中, 请点击“开始” ...");
    }
}

}  // namespace kelvarin
