/*
 * Writes the engine's log lines to a stream and answers its requests for a captcha or a password.
 * A question runs on the calling thread: the answer is fetched from the page or the terminal and
 * reply is called before the method returns, so the caller waits for the person. When the terminal
 * gives no answer, NobodyToAsk reports it unless the program is stopping, and the reply carries
 * nothing.
 */
#include "cli/terminal_view.h"

#include <iostream>

#include "cli/cli_sign_in.h"
#include "cli/terminal.h"
#include "engine/log_line.h"
#include "login/platform_login.h"
#include "settings/account_record.h"

namespace kelvarin::cli {

TerminalView::TerminalView(const Clock& clock, AccountRecord& account, std::ostream& out,
                           LogStyle style)
    : clock_(clock),
      account_(account),
      out_(out),
      style_(style),
      accountText_(std::to_string(account.Snapshot().uin)) {}

void TerminalView::AddLog(const std::string& message) {
    AddLogEvent(LogEvent{LogLevel::kInfo, message, {}});
}

// The line is formatted before the lock is taken; mutex_ covers the write and the flush, so lines
// from two threads do not mix.
void TerminalView::AddLogEvent(const LogEvent& event) {
    const std::string line = FormatLogLine(event, style_, clock_.Now(), accountText_);
    std::lock_guard lock(mutex_);
    out_ << line << '\n' << std::flush;
}

void TerminalView::ShowUserInfo(const Friend& userInfo) {
    account_.Update([&](AccountSettings& account) { account.nick = userInfo.name; });
}

void TerminalView::SetQuestions(std::filesystem::path folder,
                                std::function<void(const std::string& what)> personNeeded) {
    folder_ = std::move(folder);
    personNeeded_ = std::move(personNeeded);
}

void TerminalView::AskCaptcha(const CaptchaRequest& request, Reply reply) {
    reply(CaptchaAnswer(request));
}

void TerminalView::AskPassword(std::uint32_t uin, Reply reply) {
    reply(Password(uin));
}

std::optional<std::string> TerminalView::CaptchaAnswer(const CaptchaRequest& request) {
    std::cerr << LevelMark(LogLevel::kWarning)
              << "kelvarin-cli: the platform ended the login; signing in again as " << request.uin
              << " needs a captcha\n";
    // The page needs all three; with one missing, the captcha goes to the terminal. The lambda
    // fetches a replacement image of the same captcha type.
    if (page_ != nullptr && page_->desk != nullptr && session_ != nullptr) {
        const std::string account = std::to_string(request.uin);
        return AskCaptchaOnPage(*page_, request.uin, request.image, [&] {
            ApiClient client(*session_);
            std::string fresh;
            FetchCaptchaImage(client, account, request.captchaType, fresh);
            return fresh;
        });
    }
    auto answer = AskCaptchaOnTerminal(folder_, request.image);
    return answer ? answer : NobodyToAsk("a captcha");
}

std::optional<std::string> TerminalView::Password(std::uint32_t uin) {
    // The mark makes this a warning in StderrLog, which takes an unmarked line, such as the one in
    // NobodyToAsk, for an error.
    std::cerr << LevelMark(LogLevel::kWarning)
              << "kelvarin-cli: the platform ended the login; signing in again as " << uin
              << " needs the password\n";
    auto answer = AskTerminal("Password: ", true);
    // An empty password counts as no answer.
    return answer && !answer->empty() ? answer : NobodyToAsk("the password");
}

// Returns nothing on both paths, so callers can pass its result on as their own missing answer.
std::optional<std::string> TerminalView::NobodyToAsk(const char* what) {
    if (TerminalQuestionsEnded()) {
        return std::nullopt;  // the program is stopping: nobody is missing
    }
    std::cerr << "kelvarin-cli: a person is needed: the platform wants " << what
              << " to sign in again, and there is no terminal to ask on\n";
    if (personNeeded_) {
        personNeeded_(what);
    }
    return std::nullopt;
}

}  // namespace kelvarin::cli
