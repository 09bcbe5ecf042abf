#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kelvarin::notify {

// An HTTP POST of the notice. The URL itself may be a secret (many services put their key in
// it), so logs name only its scheme and host.
struct WebhookSettings {
    std::string url;
    std::string bodyTemplate;  // empty: the notice's own JSON document
    std::string contentType = "application/json";
    std::string tokenFile;  // a bearer token, read from a file of the password file's kind
    bool useProxy = false;  // through http_proxy (no_proxy honoured); direct otherwise

    bool operator==(const WebhookSettings&) const = default;
};

// A mail through an SMTP server: "smtp://host:587" (STARTTLS unless requireTls is off) or
// "smtps://host:465".
struct EmailSettings {
    std::string server;
    std::string from;
    std::vector<std::string> to;
    std::string user;          // empty: no login
    std::string passwordFile;  // the login's password, read as a password file
    std::string caFile;        // the server's certificate authority; empty: the system's
    bool requireTls = true;

    bool operator==(const EmailSettings&) const = default;
};

// A program run with the notice in its environment, without a shell.
struct CommandSettings {
    std::vector<std::string> argv;

    bool operator==(const CommandSettings&) const = default;
};

struct NoticeSettings {
    std::vector<WebhookSettings> webhooks;
    std::vector<EmailSettings> emails;
    std::vector<CommandSettings> commands;
    std::uint32_t perHour = 12;  // notices sent in any hour, all channels together
    bool dailySummary = false;
    // The answer page as a person's phone reaches it (an ingress, a forwarded port); the
    // links in notices start with it. Empty: the address the page is served on.
    std::string answerPageUrl;

    bool HasChannels() const { return !webhooks.empty() || !emails.empty() || !commands.empty(); }
    bool operator==(const NoticeSettings&) const = default;
};

// The "notices" member of the application settings and back. A member of the wrong kind reads
// as missing, as the settings files' members do.
Json::Value NoticeSettingsToJson(const NoticeSettings& settings);
NoticeSettings NoticeSettingsFromJson(const Json::Value& json);

// What is wrong with the settings, one line each (a webhook that is no http or https URL, a
// template naming an unknown field, a mail with nobody to send to); empty when nothing is.
std::vector<std::string> CheckNoticeSettings(const NoticeSettings& settings);

}  // namespace kelvarin::notify
