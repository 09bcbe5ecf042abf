#pragma once

#include "notify/notice_settings.h"
#include "notify/notifier.h"

namespace kelvarin::notify {

// POSTs the notice, as the notice's JSON document or the settings' template, to a URL. A
// bearer token comes from a file at each delivery and goes only in the Authorization header.
// Redirects are not followed (they would carry the token elsewhere); the proxy of the
// environment is used only when the settings ask for it.
class WebhookChannel final : public NoticeChannel {
public:
    // The longest a delivery takes, and the most of an answer read.
    static constexpr long kTimeoutSeconds = 15;
    static constexpr std::size_t kMostAnswerBytes = 64 * 1024;

    WebhookChannel(int number, WebhookSettings settings);
    std::string Name() const override { return name_; }
    std::string Describe() const override;
    bool Deliver(const Notice& notice, const std::atomic<bool>& abandon, std::string& why) override;

    // The body a notice is sent with.
    std::string Body(const Notice& notice) const;

private:
    std::string name_;
    WebhookSettings settings_;
};

// "https://host:port" of a URL: what a log may say of it (its path or query may be a key).
std::string UrlOrigin(const std::string& url);

}  // namespace kelvarin::notify
