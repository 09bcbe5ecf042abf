#include "gui/login/captcha_fetcher.h"

#include <utility>

#include "login/platform_login.h"

namespace kelvarin::gui {

CaptchaFetcher::CaptchaFetcher(PlatformSession& session, Deliver deliver)
    : deliver_(std::move(deliver)), action_(session), thread_(clock_) {
    thread_.Start({});
}

CaptchaFetcher::~CaptchaFetcher() {
    // Nobody waits for the image any more: a captcha host that keeps silent must not hold
    // the window's end.
    action_.request.Abandon();
    thread_.Quit();
    thread_.Join();
}

void CaptchaFetcher::Fetch(const std::string& account, const std::string& captchaType) {
    {
        std::lock_guard lock(mutex_);
        account_ = account;
        captchaType_ = captchaType;
    }
    thread_.Post([this] { Handle(); });
}

void CaptchaFetcher::Handle() {
    std::string account;
    std::string captchaType;
    {
        std::lock_guard lock(mutex_);
        account = account_;
        captchaType = captchaType_;
    }
    std::string bytes;
    if (!FetchCaptchaImage(action_, account, captchaType, bytes)) {
        bytes.clear();
    }
    deliver_(std::move(bytes));
}

}  // namespace kelvarin::gui
