// The notices' settings and the webhook's template: what is refused before anything is sent.
#include "notify/notice_settings.h"

#include <gtest/gtest.h>

#include "notify/notice.h"
#include "notify/notice_template.h"
#include "scoped_temp_home.h"
#include "settings/app_config.h"

namespace kelvarin::notify {
namespace {

// One value holding a quote, a line break, a backslash and Chinese characters goes through both
// escapes, so each expectation shows what its body format needs.
TEST(NoticeTemplateTest, FieldsAreEscapedForTheBodyTheyGoInto) {
    const std::map<std::string, std::string> fields = {{"reason", "a \"quoted\"\nline\\ 验证码"},
                                                       {"account", "10002"}};
    // Only the inserted values are escaped; the template's own quotes and braces stay as written.
    // The Chinese characters pass through unchanged, and spaces inside the braces do not matter:
    // {{ account }} finds the field "account".
    EXPECT_EQ(
        RenderTemplate("{\"text\":\"{{reason}} ({{ account }})\"}", fields, TemplateEscape::kJson),
        "{\"text\":\"a \\\"quoted\\\"\\nline\\\\ 验证码 (10002)\"}");
    // In a form a space becomes %20, not a plus sign, and each byte of a UTF-8 character is
    // escaped, so 验 turns into %E9%AA%8C. The template's & and = must stay bare, as they separate
    // the form's fields.
    EXPECT_EQ(RenderTemplate("msg={{reason}}&n={{account}}", fields, TemplateEscape::kForm),
              "msg=a%20%22quoted%22%0Aline%5C%20%E9%AA%8C%E8%AF%81%E7%A0%81&n=10002");
    // Parameters after the media type, such as a charset, must not change the choice.
    EXPECT_EQ(EscapeFor("application/x-www-form-urlencoded; charset=utf-8"), TemplateEscape::kForm);
    EXPECT_EQ(EscapeFor("application/json"), TemplateEscape::kJson);
}

TEST(NoticeTemplateTest, UnknownFieldsAndOpenBracesAreRefusedWithTheirName) {
    struct Case {
        const char* text;
        const char* problem;  // empty: accepted
    };
    // "{{event}} {{acount}}" shows that the check goes on past a good field, and "{{event}" that a
    // known name does not excuse missing braces.
    const Case cases[] = {
        {"{\"t\":\"{{text}}\",\"l\":\"{{link}}\"}", ""},
        {"plain, no fields", ""},
        {"{{event}} {{acount}}", "unknown field {{acount}}"},
        {"{{password}}", "unknown field {{password}}"},
        {"{{event}", "without its \"}}\""},
    };
    for (const Case& c : cases) {
        const auto problem = CheckTemplate(c.text, KnownNoticeFields());
        if (std::string(c.problem).empty()) {
            EXPECT_FALSE(problem) << c.text << ": " << problem.value_or("");
        } else {
            // An ASSERT, because the next line dereferences the optional.
            ASSERT_TRUE(problem) << c.text;
            EXPECT_NE(problem->find(c.problem), std::string::npos) << *problem;
        }
    }
}

// Problems come in a fixed order, webhooks, then e-mails, then commands, and each kind is counted
// from 1.
TEST(NoticeSettingsTest, WrongSettingsAreNamedOneLineEach) {
    NoticeSettings settings;
    // Only the scheme is wrong here: the empty template adds no line, or the total below would not
    // be five.
    settings.webhooks.push_back({"ftp://example.org/hook", "", "application/json", "", false});
    settings.webhooks.push_back(
        {"https://example.org/hook", "{{nope}}", "application/json", "", false});
    EmailSettings mail;
    mail.server = "smtp://127.0.0.1:2525";
    mail.from = "kelvarin@example.org";
    // A line break inside an address would start a new header line in the message, here a Bcc.
    // This mail breaks two rules and gets a line for each.
    mail.to = {"person@example.org\r\nBcc: other@example.org"};
    mail.user = "kelvarin";
    settings.emails.push_back(mail);
    settings.commands.push_back({{"notify-send"}});
    const std::vector<std::string> problems = CheckNoticeSettings(settings);
    const std::vector<std::string> expected = {
        "webhook 1: the address is no http:// or https:// URL",
        "webhook 2: the template names the unknown field {{nope}}",
        "e-mail 1: a login needs its password file",
        "e-mail 1: a recipient holds a line break or an angle bracket",
        "command 1: the program must be given by its absolute path",
    };
    // An ASSERT, because the loop indexes both lists up to the expected size.
    ASSERT_EQ(problems.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // rfind(text, 0) == 0 means "starts with", so a line may go on after the expected words.
        EXPECT_EQ(problems[i].rfind(expected[i], 0), 0u) << problems[i];
    }
}

TEST(NoticeSettingsTest, SurviveTheApplicationSettingsFile) {
    test::ScopedTempHome home;
    AppConfig config;
    config.notices.webhooks.push_back({"http://127.0.0.1:9/hook", "{\"t\":\"{{text}}\"}",
                                       "application/json", "/run/token", true});
    EmailSettings mail;
    mail.server = "smtp://mail.example.org:587";
    mail.from = "kelvarin@example.org";
    mail.to = {"a@example.org", "b@example.org"};
    mail.user = "kelvarin";
    mail.passwordFile = "/run/smtp.password";
    mail.requireTls = false;
    config.notices.emails.push_back(mail);
    config.notices.commands.push_back({{"/usr/local/bin/page-me", "--loud"}});
    // A default config reads back as 12 below, so a value of 3 that was lost in the file would
    // make the comparison fail.
    config.notices.perHour = 3;
    config.notices.dailySummary = true;
    config.notices.answerPageUrl = "https://phone.example.org/kelvarin-0";
    ASSERT_TRUE(SaveAppConfig(home.root(), config));
    AppConfig loaded;
    ASSERT_TRUE(LoadAppConfig(home.root(), loaded));
    EXPECT_EQ(loaded, config);

    // A file without notices (every file written before them) reads as no channels.
    ASSERT_TRUE(SaveAppConfig(home.root(), AppConfig{}));
    // `loaded` still holds the channels of the first load, so loading must replace the lists, not
    // add to them.
    ASSERT_TRUE(LoadAppConfig(home.root(), loaded));
    EXPECT_FALSE(loaded.notices.HasChannels());
    EXPECT_EQ(loaded.notices.perHour, 12u);
}

TEST(NoticeTest, TheJsonDocumentCarriesTheNoticesFields) {
    Notice notice;
    notice.event = NoticeEvent::kPersonNeeded;
    notice.account = 10002;
    notice.reason = "a captcha to sign in";
    // Seconds since 1970 in UTC: 1,700,000,000 is 22:13:20 on 14 November 2023, which the document
    // gives as "2023-11-14T22:13:20Z".
    notice.time = 1'700'000'000;
    notice.link = "http://127.0.0.1:8080/answer?code=abc";
    // The whole text is compared, so the order of the keys, the account as a bare number and the
    // unescaped slashes of the link all count. "text" is a sentence built from the account and the
    // reason.
    EXPECT_EQ(NoticeJson(notice),
              "{\"account\":10002,\"event\":\"person_needed\",\"link\":\"http://127.0.0.1:8080/"
              "answer?code=abc\",\"reason\":\"a captcha to sign in\",\"text\":\"Kelvarin: "
              "account 10002 needs a person: a captcha to sign in\",\"time\":\"2023-11-14T22:13:"
              "20Z\"}");
}

}  // namespace
}  // namespace kelvarin::notify
