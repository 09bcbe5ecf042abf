#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <ostream>

#include "base/clock.h"
#include "cli/cli_notices.h"
#include "cli/log_format.h"
#include "engine/engine_display.h"
#include "engine/person_questions.h"
#include "settings/account_record.h"
#include "transport/platform_session.h"

namespace kelvarin::cli {

// The game panel without a window: each log line is written as the panel shows it, one per
// line, and flushed; the user's name is kept as the account's nick. The lists and the header
// have nowhere to go. The engine calls it on its thread and the runner on its own, so the
// lines are written under a lock. When signing in again needs a person, it asks on the
// terminal (or on the answer page's desk) and replies before the question returns; without
// anybody to ask it says why and tells its owner.
class TerminalView : public EngineDisplay, public PersonQuestions {
public:
    // Lines are written in style; their times come from clock, so that they follow a scaled
    // game clock. The user's nick goes into account, whose number labels a JSON line.
    TerminalView(const Clock& clock, AccountRecord& account, std::ostream& out,
                 LogStyle style = {});

    // A line of the runner's own (pause, resume) is play.
    void AddLog(const std::string& message) override;
    void AddLogEvent(const LogEvent& event) override;
    void ShowUserInfo(const Friend& userInfo) override;
    void AskCaptcha(const CaptchaRequest& request, Reply reply) override;
    void AskPassword(std::uint32_t uin, Reply reply) override;

    // Where captcha images are saved, and who hears that a person is needed (on the engine's
    // thread). Set before the engine starts.
    // personNeeded hears what the person is needed for ("a captcha", "the password").
    void SetQuestions(std::filesystem::path folder,
                      std::function<void(const std::string& what)> personNeeded);

    // With an answer page, a captcha is put on its desk instead of the terminal; "换一张"
    // fetches a new image through session. Set before the engine starts.
    void SetAnswerPage(const CaptchaPage* page, PlatformSession* session) {
        page_ = page;
        session_ = session;
    }

private:
    std::optional<std::string> CaptchaAnswer(const CaptchaRequest& request);
    std::optional<std::string> Password(std::uint32_t uin);
    std::optional<std::string> NobodyToAsk(const char* what);

    const CaptchaPage* page_ = nullptr;
    PlatformSession* session_ = nullptr;

    std::filesystem::path folder_;
    std::function<void(const std::string& what)> personNeeded_;
    const Clock& clock_;
    AccountRecord& account_;
    std::mutex mutex_;
    std::ostream& out_;
    const LogStyle style_;
    const std::string accountText_;
};

}  // namespace kelvarin::cli
