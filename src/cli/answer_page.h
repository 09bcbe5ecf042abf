#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>

#include "cli/page_server.h"
#include "notify/question_desk.h"

namespace kelvarin::cli {

// Allows a burst of `burst` events, then one each `every`.
class RateLimit {
public:
    using Now = std::function<std::chrono::steady_clock::time_point()>;
    RateLimit(int burst, std::chrono::milliseconds every, Now now);
    // True when one more is allowed now (and counts it); otherwise how long to wait in `wait`.
    bool Take(std::chrono::seconds& wait);

private:
    const double burst_;
    const std::chrono::milliseconds every_;
    const Now now_;
    std::mutex mutex_;
    double tokens_;
    std::chrono::steady_clock::time_point last_;
};

// The answer page: shows the captcha of the account's open question and hands the answer to
// the sign-in that waits for it. A notice's link opens the question with its code; the
// page's token (typed into its first form, or sent as a bearer token) opens whatever
// question is open. Every form carries the question's form key and is refused when posted
// from another site; answers and wrong tokens are rate-limited; nothing is said of any
// question but the one the code opens; no cookie is set.
class AnswerPage {
public:
    // How long a posted answer waits for the platform's verdict before the page shows the
    // question again.
    static constexpr std::chrono::seconds kVerdictWait{10};
    // The longest answer taken.
    static constexpr std::size_t kLongestAnswer = 16;

    AnswerPage(notify::QuestionDesk& desk, std::string token, RateLimit::Now now = {});
    PageResponse Handle(const PageRequest& request);

private:
    PageResponse Front(const PageRequest& request);
    PageResponse Open(const PageRequest& request);
    PageResponse Question(const std::string& code, const std::string& message);
    PageResponse Image(const std::string& code);
    PageResponse Post(const PageRequest& request, bool another);
    PageResponse NoQuestion(const std::string& code);
    bool TokenMatches(const std::string& given) const;

    notify::QuestionDesk& desk_;
    const std::string token_;
    RateLimit answers_;
    RateLimit wrongKeys_;
};

// The link of a notice: base (its trailing '/' dropped) + "/answer?code=" + code.
std::string AnswerLink(const std::string& base, const std::string& code);

}  // namespace kelvarin::cli
