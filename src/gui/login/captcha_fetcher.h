#pragma once

#include <functional>
#include <string>

#include "base/clock.h"
#include "base/message_thread.h"
#include "transport/api_client.h"

namespace kelvarin::gui {

// Fetches captcha images on a thread of its own, so that the window asking for the answer
// never waits on the network. Each image's bytes (empty when none could be had) go to
// `deliver` on the fetcher's thread; the owner carries them to its window and decodes them
// there, as Qt's image readers are not for worker threads.
class CaptchaFetcher {
public:
    using Deliver = std::function<void(std::string bytes)>;

    CaptchaFetcher(PlatformSession& session, Deliver deliver);
    // Abandons a fetch under way and waits for its thread: `deliver` must not wait for the
    // destroying thread.
    ~CaptchaFetcher();
    CaptchaFetcher(const CaptchaFetcher&) = delete;
    CaptchaFetcher& operator=(const CaptchaFetcher&) = delete;

    void Fetch(const std::string& account, const std::string& captchaType);

private:
    void Handle();

    Deliver deliver_;
    ApiClient action_;
    RealClock clock_;
    MessageLoop thread_;
    std::mutex mutex_;
    std::string account_;
    std::string captchaType_;
};

}  // namespace kelvarin::gui
