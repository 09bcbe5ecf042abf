// The webhook against a receiver on loopback and the command run without a shell.
#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "notify/command_channel.h"
#include "notify/webhook_channel.h"
#include "raw_http_server.h"
#include "scoped_temp_home.h"

namespace kelvarin::notify {
namespace {

// The time is chosen with its UTC form in mind: 1'700'000'000 is 2023-11-14T22:13:20Z, which the
// JSON test expects.
Notice PersonNeeded() {
    Notice notice;
    notice.event = NoticeEvent::kPersonNeeded;
    notice.account = 10002;
    notice.reason = "a captcha to sign in";
    notice.time = 1'700'000'000;
    notice.link = "http://127.0.0.1:8080/answer?code=0123abcd";
    return notice;
}

// Finds a header by name without regard to case and returns its value, or an empty string when no
// line matches. It counts on one space after the colon: for "Content-Type: application/json" the
// name takes 12 characters, so the value starts at 14.
std::string Header(const testing::RawHttpServer::Request& request, const std::string& name) {
    for (const std::string& line : request.headerLines()) {
        // The length test must come first, as it makes line[name.size()] a valid position. The
        // colon test keeps a name from matching a longer header that merely starts with it.
        if (line.size() > name.size() &&
            strncasecmp(line.c_str(), name.c_str(), name.size()) == 0 && line[name.size()] == ':') {
            return line.substr(name.size() + 2);
        }
    }
    return {};
}

class WebhookTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The game's proxy, as the tests and a demo set it: a webhook must not go through it.
        ::setenv("http_proxy", "http://127.0.0.1:1", 1);
        ::setenv("no_proxy", "", 1);
    }
    void TearDown() override {
        ::unsetenv("http_proxy");
        ::unsetenv("no_proxy");
    }
    // The mode is set by chmod after writing, because the mode of a newly created file depends on
    // the umask. Writing the same name again replaces the text, which the failure cases rely on.
    std::string WriteSecret(const std::string& name, const std::string& text, mode_t mode) {
        const auto path = home_.root() / name;
        std::ofstream(path) << text;
        ::chmod(path.c_str(), mode);
        return path.string();
    }

    test::ScopedTempHome home_;
    // Declared before receiver_ because the receiver's handler reads it: members are built in this
    // order and destroyed in reverse, so the text outlives the server.
    testing::SharedText status_{"200"};
    testing::RawHttpServer receiver_{[this](const testing::RawHttpServer::Request&) {
        // Read anew at each request, so a test can change the status of the running receiver.
        const int status = std::stoi(status_.get());
        return testing::RawHttpServer::Answer("ok", status);
    }};
    std::atomic<bool> going_{false};
};

TEST_F(WebhookTest, PostsTheNoticesJsonDirectlyWithItsToken) {
    WebhookSettings settings;
    settings.url = "http://" + receiver_.host() + "/hooks/secret-key-in-path?k=1";
    // The file ends in a newline, as an editor would leave it. The newline must not reach the
    // Authorization header, which is compared exactly below.
    settings.tokenFile = WriteSecret("token", "s3cr3t-token\n", 0600);
    WebhookChannel channel(1, settings);
    std::string why;
    ASSERT_TRUE(channel.Deliver(PersonNeeded(), going_, why)) << why;
    ASSERT_EQ(receiver_.requests().size(), 1u);
    const auto request = receiver_.requests().front();
    EXPECT_EQ(request.requestLine(), "POST /hooks/secret-key-in-path?k=1 HTTP/1.1");
    EXPECT_EQ(Header(request, "Authorization"), "Bearer s3cr3t-token");
    EXPECT_EQ(Header(request, "Content-Type"), "application/json");
    // The body is parsed and compared by field, so the order of keys and the spacing may change
    // freely.
    Json::Value body;
    std::istringstream in(request.body);
    ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &body, nullptr))
        << request.body;
    EXPECT_EQ(body["event"].asString(), "person_needed");
    EXPECT_EQ(body["account"].asUInt(), 10002u);
    EXPECT_EQ(body["reason"].asString(), "a captcha to sign in");
    EXPECT_EQ(body["time"].asString(), "2023-11-14T22:13:20Z");
    EXPECT_EQ(body["link"].asString(), "http://127.0.0.1:8080/answer?code=0123abcd");
    // The log names the receiver by its origin only: a key in the path stays out.
    EXPECT_EQ(channel.Describe(), "webhook1 (http://" + receiver_.host() + ")");
}

TEST_F(WebhookTest, ATemplateMakesTheBody) {
    WebhookSettings settings;
    settings.url = "http://" + receiver_.host() + "/";
    settings.bodyTemplate = "{\"msg\":\"{{text}}\",\"open\":\"{{link}}\"}";
    WebhookChannel channel(2, settings);
    std::string why;
    ASSERT_TRUE(channel.Deliver(PersonNeeded(), going_, why)) << why;
    // With a template the whole body is the filled-in text. {{text}} becomes a sentence made from
    // the notice's account and reason, and {{link}} its link.
    EXPECT_EQ(receiver_.requests().at(0).body,
              "{\"msg\":\"Kelvarin: account 10002 needs a person: a captcha to sign in\","
              "\"open\":\"http://127.0.0.1:8080/answer?code=0123abcd\"}");
}

TEST_F(WebhookTest, FailuresSayWhyWithoutTheSecret) {
    struct Case {
        const char* what;
        std::string status;
        mode_t tokenMode;
        const char* why;
    };
    // The third case answers 200, so its failure can only come from the mode of the token file:
    // 0644 lets group and others read it.
    const Case cases[] = {
        {"the receiver refuses", "500", 0600, "HTTP status 500"},
        {"a redirect is not followed", "302", 0600, "HTTP status 302"},
        {"a token others may read", "200", 0644, "may be read or written by others"},
    };
    for (const Case& c : cases) {
        status_ = c.status;
        WebhookSettings settings;
        settings.url = "http://" + receiver_.host() + "/";
        settings.tokenFile = WriteSecret("token", "s3cr3t-token\n", c.tokenMode);
        WebhookChannel channel(1, settings);
        std::string why;
        EXPECT_FALSE(channel.Deliver(PersonNeeded(), going_, why)) << c.what;
        EXPECT_NE(why.find(c.why), std::string::npos) << c.what << ": " << why;
        // The reason may end up where others can read it, so not even the start of the token may
        // appear in it.
        EXPECT_EQ(why.find("s3cr3t"), std::string::npos) << c.what << ": " << why;
    }
    WebhookSettings nobody;
    nobody.url = "http://127.0.0.1:1/";
    std::string why;
    // Only a non-empty reason is required, since the wording of a connection error is not fixed
    // here.
    EXPECT_FALSE(WebhookChannel(1, nobody).Deliver(PersonNeeded(), going_, why));
    EXPECT_FALSE(why.empty());
}

TEST(CommandChannelTest, RunsTheProgramWithTheNoticeInItsEnvironment) {
    test::ScopedTempHome home;
    const auto script = home.root() / "page-me";
    const auto seen = home.root() / "seen";
    // The script writes the notice's variables and its first argument on one line to $SEEN and
    // ends with the status in $EXIT. Both come from the test's own environment, so the channel
    // must pass that on along with its own variables.
    std::ofstream(script) << "#!/bin/sh\n"
                             "printf '%s|%s|%s|%s|%s\\n' \"$KELVARIN_NOTICE_EVENT\" "
                             "\"$KELVARIN_NOTICE_ACCOUNT\" \"$KELVARIN_NOTICE_REASON\" "
                             "\"$KELVARIN_NOTICE_LINK\" \"$1\" >\"$SEEN\"\n"
                             "exit \"$EXIT\"\n";
    ::chmod(script.c_str(), 0700);
    ::setenv("SEEN", seen.c_str(), 1);
    ::setenv("EXIT", "0", 1);
    // A reason that a shell would act on stays text.
    Notice notice = PersonNeeded();
    // A shell that expanded this would create the file "pwned" and run id; the test later checks
    // that the file does not exist and that the text arrived unchanged.
    notice.reason = "$(touch " + (home.root() / "pwned").string() + "); `id`";
    // The first entry is the program and the rest are its arguments, so "--loud" reaches the
    // script as $1.
    CommandChannel channel(1, CommandSettings{{script.string(), "--loud"}});
    std::atomic<bool> going{false};
    std::string why;
    ASSERT_TRUE(channel.Deliver(notice, going, why)) << why;
    std::string line;
    // The file is read right after Deliver() returns, so this works only if Deliver() waits for
    // the program to end.
    std::getline(std::ifstream(seen), line);
    EXPECT_EQ(line, "person_needed|10002|" + notice.reason +
                        "|http://127.0.0.1:8080/answer?code=0123abcd|--loud");
    EXPECT_FALSE(std::filesystem::exists(home.root() / "pwned"));

    ::setenv("EXIT", "3", 1);
    // The same channel object now sees EXIT=3: the environment is taken at each delivery, not when
    // the channel is made.
    EXPECT_FALSE(channel.Deliver(notice, going, why));
    EXPECT_EQ(why, "exit status 3");
    EXPECT_FALSE(
        CommandChannel(2, CommandSettings{{"/nonexistent/page-me"}}).Deliver(notice, going, why));
    // A program that cannot be started has its own reason, distinct from one that ran and returned
    // a status.
    EXPECT_NE(why.find("cannot start"), std::string::npos) << why;
    ::unsetenv("SEEN");
    ::unsetenv("EXIT");
}

}  // namespace
}  // namespace kelvarin::notify
