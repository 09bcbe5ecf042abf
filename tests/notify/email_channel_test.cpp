// The e-mail channel against a real SMTP server on loopback (Debian's aiosmtpd, started by
// the test): STARTTLS, a login, the mail as delivered; a refused login, a certificate nobody
// vouches for and a server that never answers each fail with a reason and no secret.
#include "notify/email_channel.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "scoped_temp_home.h"

namespace kelvarin::notify {
namespace {

// The server script in a process of its own, stopped with the object.
class SmtpServer {
public:
    // Starts the script with its standard output on a pipe and blocks until it has printed "PORT
    // <number>" on a full line. If the pipe cannot be made, the script ends early or nothing comes
    // in time, port() stays 0, which the tests assert against before going on.
    SmtpServer(const std::filesystem::path& folder, bool stall) {
        int out[2];
        if (::pipe(out) != 0) {
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            // argv points into this string, so it has to live until execv.
            const std::string dir = folder.string();
            // A null pointer ends the list, so without stall the list simply ends one entry
            // earlier.
            const char* argv[] = {"/usr/bin/python3", KELVARIN_SMTP_SERVER,        "--dir",
                                  dir.c_str(),        stall ? "--stall" : nullptr, nullptr};
            ::execv(argv[0], const_cast<char**>(argv));
            ::_exit(127);
        }
        ::close(out[1]);
        std::string text;
        char chunk[256];
        for (;;) {
            pollfd watched{out[0], POLLIN, 0};
            // The 30 seconds apply to each wait, not to the whole start, and keep a silent script
            // from hanging the test.
            if (::poll(&watched, 1, 30000) <= 0) {
                break;
            }
            const ssize_t n = ::read(out[0], chunk, sizeof chunk);
            // Zero means the script has closed its output or ended. The parent sees this only
            // because it closed its own copy of the write end above.
            if (n <= 0) {
                break;
            }
            text.append(chunk, static_cast<std::size_t>(n));
            // The newline is awaited because a read can stop in the middle of the number: "PORT
            // 40" and then "25\n" must give 4025, not 40.
            if (const std::size_t at = text.find("PORT ");
                at != std::string::npos && text.find('\n', at) != std::string::npos) {
                // Five is the length of "PORT "; stoi stops by itself at the newline.
                port_ = std::stoi(text.substr(at + 5));
                break;
            }
        }
        ::close(out[0]);
    }
    ~SmtpServer() {
        // The guard matters: kill() with -1, the value before a successful fork, would signal
        // every process this user may signal. Waiting afterwards leaves no zombie behind.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    int port() const { return port_; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

// True only if the interpreter starts and the import succeeds, since a failure of either gives a
// status other than 0.
bool ServerInstalled() {
    return std::system("/usr/bin/python3 -c 'import aiosmtpd' >/dev/null 2>&1") == 0;
}

// A file that cannot be opened gives an empty string, so a missing mail shows up as a failed
// search in the test.
std::string Read(const std::filesystem::path& path) {
    std::ostringstream text;
    text << std::ifstream(path, std::ios::binary).rdbuf();
    return text.str();
}

Notice PersonNeeded() {
    Notice notice;
    notice.event = NoticeEvent::kPersonNeeded;
    notice.account = 10002;
    notice.reason = "a captcha to sign in";
    notice.time = 1'700'000'000;
    notice.link = "http://127.0.0.1:8080/answer?code=0123abcd";
    return notice;
}

class EmailChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!ServerInstalled()) {
            // A skip in SetUp also skips the test body, so no server is started without the
            // module.
            GTEST_SKIP() << "python3-aiosmtpd is not installed (scripts/install-deps)";
        }
        passwordFile_ = home_.root() / "smtp.password";
        std::ofstream(passwordFile_) << "mail-password\n";
        ::chmod(passwordFile_.c_str(), 0600);
    }
    EmailSettings Settings(int port) const {
        EmailSettings mail;
        mail.server = "smtp://127.0.0.1:" + std::to_string(port);
        mail.from = "kelvarin@example.org";
        mail.to = {"person@example.org", "second@example.org"};
        mail.user = "kelvarin";
        mail.passwordFile = passwordFile_.string();
        // The certificate is looked for in the folder that SmtpServer gets as --dir, so the tests
        // have to start the server on home_.root() too.
        mail.caFile = (home_.root() / "cert.pem").string();
        return mail;
    }

    test::ScopedTempHome home_;
    std::filesystem::path passwordFile_;
    std::atomic<bool> going_{false};
};

TEST_F(EmailChannelTest, MailsThroughStartTlsWithALogin) {
    SmtpServer server(home_.root(), false);
    ASSERT_NE(server.port(), 0);
    EmailChannel channel(1, Settings(server.port()));
    std::string why;
    ASSERT_TRUE(channel.Deliver(PersonNeeded(), going_, why)) << why;
    const std::string mail = Read(home_.root() / "mail1.eml");
    EXPECT_NE(mail.find("X-Envelope-From: kelvarin@example.org"), std::string::npos) << mail;
    // One mail carries both recipients in its envelope, rather than one mail going to each.
    EXPECT_NE(mail.find("X-Envelope-To: person@example.org,second@example.org"), std::string::npos)
        << mail;
    EXPECT_NE(mail.find("Subject: Kelvarin: account 10002 needs a person: a captcha to sign in"),
              std::string::npos)
        << mail;
    EXPECT_NE(mail.find("Answer it here: http://127.0.0.1:8080/answer?code=0123abcd"),
              std::string::npos)
        << mail;
    EXPECT_EQ(Read(home_.root() / "logins").rfind("ok ", 0), 0u);
}

TEST_F(EmailChannelTest, RefusalsAndUntrustedServersFailWithAReason) {
    SmtpServer server(home_.root(), false);
    ASSERT_NE(server.port(), 0);
    // Rewriting the file keeps its 0600 mode, so the refusal comes from the wrong password and not
    // from the file's permissions.
    std::ofstream(passwordFile_) << "wrong-password\n";
    std::string why;
    EXPECT_FALSE(EmailChannel(1, Settings(server.port())).Deliver(PersonNeeded(), going_, why));
    // 535 is the SMTP reply for failed authentication, so the server's own answer has to be part
    // of the reason.
    EXPECT_NE(why.find("535"), std::string::npos) << "why: " << why;
    EXPECT_EQ(why.find("wrong-password"), std::string::npos) << why;

    // Without the test's authority the server's certificate is not trusted: nothing is sent.
    EmailSettings untrusted = Settings(server.port());
    untrusted.caFile.clear();
    EXPECT_FALSE(EmailChannel(2, untrusted).Deliver(PersonNeeded(), going_, why));
    EXPECT_FALSE(why.empty());
    // Checked after both attempts: neither the refused login nor the untrusted certificate may
    // have let a mail through.
    EXPECT_FALSE(std::filesystem::exists(home_.root() / "mail1.eml"));
}

TEST_F(EmailChannelTest, AServerThatNeverAnswersIsGivenUpOnTime) {
    SmtpServer server(home_.root(), true);
    ASSERT_NE(server.port(), 0);
    // Taken after the server has reported its port, so the script's start-up time does not count.
    // A steady clock is not moved by changes to the system time.
    const auto started = std::chrono::steady_clock::now();
    std::string why;
    EXPECT_FALSE(EmailChannel(1, Settings(server.port()), 1).Deliver(PersonNeeded(), going_, why));
    EXPECT_FALSE(why.empty());
    // The limit is loose on purpose of the check: it shows that the channel gives up by itself,
    // not exactly when.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds{20});
}

}  // namespace
}  // namespace kelvarin::notify
