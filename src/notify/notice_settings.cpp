/*
 * Converts the notice settings to JSON and back, and checks them for mistakes. Reading is lenient:
 * entries of the wrong kind are skipped or read as empty, and absent members keep their defaults
 * or read as empty or false. Judging the values is left to CheckNoticeSettings, which works on the
 * finished structure and so serves settings from any source. The two conversions must use the same
 * member names.
 */
#include "notify/notice_settings.h"

#include "notify/notice.h"
#include "notify/notice_template.h"
#include "settings/json_fields.h"

namespace kelvarin::notify {

namespace {

// Items that are not strings are dropped and the rest close up: ["a", 5, "b"] gives "a" and "b".
// Anything but an array gives an empty list.
std::vector<std::string> Texts(const Json::Value& member) {
    std::vector<std::string> texts;
    if (member.isArray()) {
        for (const Json::Value& item : member) {
            if (item.isString()) {
                texts.push_back(item.asString());
            }
        }
    }
    return texts;
}

Json::Value TextArray(const std::vector<std::string>& texts) {
    Json::Value array(Json::arrayValue);
    for (const std::string& text : texts) {
        array.append(text);
    }
    return array;
}

const Json::Value& Array(const Json::Value& json, const char* name) {
    static const Json::Value kNone(Json::arrayValue);
    const Json::Value& member = json.isObject() ? json[name] : kNone;
    return member.isArray() ? member : kNone;
}

bool StartsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

}  // namespace

// Every member is written, even when empty or at its default, so the result shows all that can be
// set. A new setting needs its line here and in NoticeSettingsFromJson, or it is lost on the way.
Json::Value NoticeSettingsToJson(const NoticeSettings& settings) {
    Json::Value json(Json::objectValue);
    Json::Value webhooks(Json::arrayValue);
    for (const WebhookSettings& hook : settings.webhooks) {
        Json::Value item(Json::objectValue);
        item["url"] = hook.url;
        item["template"] = hook.bodyTemplate;
        item["contentType"] = hook.contentType;
        item["tokenFile"] = hook.tokenFile;
        item["useProxy"] = hook.useProxy;
        webhooks.append(item);
    }
    Json::Value emails(Json::arrayValue);
    for (const EmailSettings& mail : settings.emails) {
        Json::Value item(Json::objectValue);
        item["server"] = mail.server;
        item["from"] = mail.from;
        item["to"] = TextArray(mail.to);
        item["user"] = mail.user;
        item["passwordFile"] = mail.passwordFile;
        item["caFile"] = mail.caFile;
        item["requireTls"] = mail.requireTls;
        emails.append(item);
    }
    Json::Value commands(Json::arrayValue);
    for (const CommandSettings& command : settings.commands) {
        Json::Value item(Json::objectValue);
        item["argv"] = TextArray(command.argv);
        commands.append(item);
    }
    json["webhooks"] = webhooks;
    json["emails"] = emails;
    json["commands"] = commands;
    json["perHour"] = settings.perHour;
    json["dailySummary"] = settings.dailySummary;
    json["answerPageUrl"] = settings.answerPageUrl;
    return json;
}

NoticeSettings NoticeSettingsFromJson(const Json::Value& json) {
    NoticeSettings settings;
    if (!json.isObject()) {
        return settings;
    }
    for (const Json::Value& item : Array(json, "webhooks")) {
        // A skipped entry takes no number: in [5, {…}] the object becomes webhook 1.
        if (!item.isObject()) {
            continue;
        }
        WebhookSettings hook;
        hook.url = JsonToText(item["url"]);
        hook.bodyTemplate = JsonToText(item["template"]);
        // An absent or empty type keeps the structure's default, application/json.
        if (const std::string type = JsonToText(item["contentType"]); !type.empty()) {
            hook.contentType = type;
        }
        hook.tokenFile = JsonToText(item["tokenFile"]);
        hook.useProxy = JsonToBool(item["useProxy"]);
        settings.webhooks.push_back(hook);
    }
    for (const Json::Value& item : Array(json, "emails")) {
        if (!item.isObject()) {
            continue;
        }
        EmailSettings mail;
        mail.server = JsonToText(item["server"]);
        mail.from = JsonToText(item["from"]);
        mail.to = Texts(item["to"]);
        mail.user = JsonToText(item["user"]);
        mail.passwordFile = JsonToText(item["passwordFile"]);
        mail.caFile = JsonToText(item["caFile"]);
        // Absent means true here, unlike the other switches: leaving the member out must not turn
        // the TLS requirement off.
        mail.requireTls = !item.isMember("requireTls") || JsonToBool(item["requireTls"]);
        settings.emails.push_back(mail);
    }
    for (const Json::Value& item : Array(json, "commands")) {
        CommandSettings command;
        // A command may be an object with "argv" or the bare array itself: {"argv": ["/bin/x",
        // "a"]} and ["/bin/x", "a"] read the same. An entry of another kind is kept with an empty
        // argv, which CheckNoticeSettings then reports.
        command.argv = Texts(item.isObject() ? item["argv"] : item);
        settings.commands.push_back(command);
    }
    // Asked for first because an absent member must leave the default of 12, while 0 is a value of
    // its own that the check reports.
    if (json.isMember("perHour")) {
        settings.perHour = JsonToUInt(json["perHour"]);
    }
    settings.dailySummary = JsonToBool(json["dailySummary"]);
    settings.answerPageUrl = JsonToText(json["answerPageUrl"]);
    return settings;
}

// Gathers all problems instead of stopping at the first, so one entry can add several lines.
// Numbers count from 1 within each kind.
std::vector<std::string> CheckNoticeSettings(const NoticeSettings& settings) {
    std::vector<std::string> problems;
    int number = 0;
    for (const WebhookSettings& hook : settings.webhooks) {
        const std::string name = "webhook " + std::to_string(++number);
        if (!StartsWith(hook.url, "http://") && !StartsWith(hook.url, "https://")) {
            problems.push_back(name + ": the address is no http:// or https:// URL");
        }
        // An empty template passes, as it has no fields to look up; the webhook then sends the
        // notice's own JSON.
        if (const auto wrong = CheckTemplate(hook.bodyTemplate, KnownNoticeFields())) {
            problems.push_back(name + ": " + *wrong);
        }
    }
    number = 0;
    for (const EmailSettings& mail : settings.emails) {
        const std::string name = "e-mail " + std::to_string(++number);
        if (!StartsWith(mail.server, "smtp://") && !StartsWith(mail.server, "smtps://")) {
            problems.push_back(name + ": the server is no smtp:// or smtps:// URL");
        }
        if (mail.from.empty() || mail.to.empty()) {
            problems.push_back(name + ": a sender and at least one recipient are needed");
        }
        if (!mail.user.empty() && mail.passwordFile.empty()) {
            problems.push_back(name + ": a login needs its password file");
        }
        for (const std::string& address : mail.to) {
            // EmailChannel puts each address between angle brackets for the SMTP dialogue and also
            // into a header. A bracket or line break inside would end the address or the line
            // early. Each bad recipient adds its own line.
            if (address.find_first_of("\r\n<>") != std::string::npos) {
                problems.push_back(name + ": a recipient holds a line break or an angle bracket");
            }
        }
        if (mail.from.find_first_of("\r\n<>") != std::string::npos) {
            problems.push_back(name + ": the sender holds a line break or an angle bracket");
        }
    }
    number = 0;
    for (const CommandSettings& command : settings.commands) {
        const std::string name = "command " + std::to_string(++number);
        // The order of the tests matters: front() may be called only on a list, and then on a
        // string, that is not empty. The absolute path is asked for because the program is started
        // without a PATH search.
        if (command.argv.empty() || command.argv.front().empty() ||
            command.argv.front().front() != '/') {
            problems.push_back(name + ": the program must be given by its absolute path");
        }
    }
    // Without channels nothing is sent anyway, so a 0 is then no problem.
    if (settings.perHour == 0 && settings.HasChannels()) {
        problems.push_back("perHour is 0: no notice would ever be sent");
    }
    return problems;
}

}  // namespace kelvarin::notify
