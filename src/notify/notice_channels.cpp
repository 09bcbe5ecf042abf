/*
 * Builds the channel objects from the settings, webhooks first, then mails, then commands, each
 * kind in the order of its list.
 */
#include "notify/notice_channels.h"

#include "notify/command_channel.h"
#include "notify/email_channel.h"
#include "notify/webhook_channel.h"

namespace kelvarin::notify {

std::vector<std::unique_ptr<NoticeChannel>> MakeChannels(const NoticeSettings& settings) {
    std::vector<std::unique_ptr<NoticeChannel>> channels;
    int number = 0;
    for (const WebhookSettings& hook : settings.webhooks) {
        channels.push_back(std::make_unique<WebhookChannel>(++number, hook));
    }
    // Counting restarts per kind, matching the numbers in CheckNoticeSettings' messages: one
    // webhook and two mails are numbered 1, 1, 2.
    number = 0;
    for (const EmailSettings& mail : settings.emails) {
        channels.push_back(std::make_unique<EmailChannel>(++number, mail));
    }
    number = 0;
    for (const CommandSettings& command : settings.commands) {
        channels.push_back(std::make_unique<CommandChannel>(++number, command));
    }
    return channels;
}

}  // namespace kelvarin::notify
