#pragma once

#include "notify/notice_settings.h"
#include "notify/notifier.h"

namespace kelvarin::notify {

// Runs a program, without a shell, with the notice's fields in its environment as
// KELVARIN_NOTICE_EVENT, KELVARIN_NOTICE_ACCOUNT, KELVARIN_NOTICE_REASON, … (every field of
// NoticeFields, upper case). Its input is empty, its output goes to standard error (standard
// output holds the log), and it is killed when it takes longer than kTimeoutSeconds. Exit
// status 0 is a delivery.
class CommandChannel final : public NoticeChannel {
public:
    static constexpr int kTimeoutSeconds = 30;

    CommandChannel(int number, CommandSettings settings);
    std::string Name() const override { return name_; }
    std::string Describe() const override;
    bool Deliver(const Notice& notice, const std::atomic<bool>& abandon, std::string& why) override;

private:
    std::string name_;
    CommandSettings settings_;
};

}  // namespace kelvarin::notify
