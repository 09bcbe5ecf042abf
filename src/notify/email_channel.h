#pragma once

#include "notify/notice_settings.h"
#include "notify/notifier.h"

namespace kelvarin::notify {

// Mails the notice through an SMTP server: STARTTLS (required unless the settings say
// otherwise) and a login whose password comes from a file at each delivery.
class EmailChannel final : public NoticeChannel {
public:
    // The longest a delivery takes, and how long the server may send nothing.
    static constexpr long kTimeoutSeconds = 30;
    static constexpr long kStallSeconds = 10;

    // A shorter stall is for tests.
    EmailChannel(int number, EmailSettings settings, long stallSeconds = kStallSeconds);
    std::string Name() const override { return name_; }
    std::string Describe() const override;
    bool Deliver(const Notice& notice, const std::atomic<bool>& abandon, std::string& why) override;

    // The mail as sent: headers and a plain UTF-8 body, lines ended by CRLF.
    std::string Message(const Notice& notice) const;

private:
    std::string name_;
    EmailSettings settings_;
    long stallSeconds_;
};

}  // namespace kelvarin::notify
