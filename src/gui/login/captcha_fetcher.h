#pragma once

#include <QImage>
#include <functional>
#include <string>

#include "base/clock.h"
#include "base/message_thread.h"
#include "transport/action_base.h"

namespace kelvarin::gui {

// Fetches captcha images on a thread of its own, so that the window asking for the answer
// never waits on the network. Each image (null when none could be had) goes to `deliver`
// on the fetcher's thread; the owner carries it to its window.
class CaptchaFetcher {
public:
    using Deliver = std::function<void(const QImage&)>;

    explicit CaptchaFetcher(Deliver deliver);
    // Waits for a fetch under way: `deliver` must not wait for the destroying thread.
    ~CaptchaFetcher();
    CaptchaFetcher(const CaptchaFetcher&) = delete;
    CaptchaFetcher& operator=(const CaptchaFetcher&) = delete;

    void Fetch(const std::string& account, const std::string& captchaType);

private:
    void Handle();

    Deliver deliver_;
    ActionBase action_;
    RealClock clock_;
    MessageThread thread_;
    std::mutex mutex_;
    std::string account_;
    std::string captchaType_;
};

}  // namespace kelvarin::gui
