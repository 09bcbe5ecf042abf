// kelvarin-sandbox as a process: its options, their refusals and the statistics server.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace kelvarin::sandbox {
namespace {

// The program running with the arguments, its standard output and error read through a pipe.
class SandboxProcess {
public:
    explicit SandboxProcess(std::vector<std::string> arguments) {
        int fds[2];
        if (pipe(fds) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        arguments.insert(arguments.begin(), KELVARIN_SANDBOX_BIN);
        std::vector<char*> argv;
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        out_ = fds[0];
    }
    ~SandboxProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            Wait();
        }
        if (out_ >= 0) {
            close(out_);
        }
    }

    // Reads until the text appears or the output ends (or 20 s pass); the text read so far.
    std::string ReadUntil(const std::string& text) {
        for (int waited = 0; output_.find(text) == std::string::npos && waited < 200; ++waited) {
            pollfd ready{out_, POLLIN, 0};
            if (poll(&ready, 1, 100) <= 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t got = read(out_, buffer, sizeof buffer);
            if (got <= 0) {
                break;
            }
            output_.append(buffer, static_cast<size_t>(got));
        }
        return output_;
    }
    int Wait() {
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string output_;
};

size_t Collect(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// How every refusal of the arguments ends: one line that points at --help.
constexpr const char* kHelpHint = "; see kelvarin-sandbox --help\n";

TEST(SandboxProgram, AnswersABadArgumentWithOneLineThatPointsAtHelp) {
    const struct {
        std::vector<std::string> arguments;
        const char* names;
    } cases[] = {
        {{"--frobnicate"}, "unknown option --frobnicate"},
        {{"--port", "0", "--seed"}, "--seed needs a value"},
        {{"--time-scale", "0"}, "bad value for --time-scale: 0"},
    };
    for (const auto& c : cases) {
        SandboxProcess process(c.arguments);
        const std::string output = process.ReadUntil(kHelpHint);
        EXPECT_EQ(process.Wait(), 2) << c.names;
        EXPECT_EQ(output, std::string("kelvarin-sandbox: ") + c.names + kHelpHint);
    }
}

TEST(SandboxProgram, RefusesABadFaultPlan) {
    for (const char* plan : {"bogus", "all=20", "reset=x"}) {
        SandboxProcess process({"--port", "0", "--faults", plan});
        const std::string output = process.ReadUntil(kHelpHint);
        EXPECT_EQ(process.Wait(), 2) << plan;
        EXPECT_NE(output.find("--faults"), std::string::npos) << output;
    }
}

TEST(SandboxProgram, RefusesMorePlayersThanItCanHold) {
    for (const char* players : {"2147483647", "100001", "0", "-1"}) {
        SandboxProcess process({"--port", "0", "--players", players});
        const std::string output = process.ReadUntil(kHelpHint);
        EXPECT_EQ(process.Wait(), 2) << players;
        EXPECT_NE(output.find("bad value for --players"), std::string::npos) << output;
    }
}

TEST(SandboxProgram, ServesStatisticsOnLoopback) {
    SandboxProcess process({"--port", "0", "--quiet", "--faults", "all=1", "--fault-delay", "0.1",
                            "--stats-port", "0", "--stats-account", "10002"});
    const std::string output = process.ReadUntil("statistics on 127.0.0.1:");
    const size_t at = output.find("statistics on 127.0.0.1:");
    ASSERT_NE(at, std::string::npos) << output;
    const std::string port = output.substr(at + 24, output.find('\n', at) - at - 24);

    const std::string url = "http://127.0.0.1:" + port + "/stats";
    std::string body;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    EXPECT_EQ(curl_easy_perform(curl), CURLE_OK);
    long status = 0;
    char* type = nullptr;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(std::string(type ? type : "").rfind("application/json", 0), 0u);
    curl_easy_cleanup(curl);
    EXPECT_NE(body.find("\"account\" : \"10002\""), std::string::npos) << body;

    // Ending the sessions goes through the same port; nobody has signed in yet.
    body.clear();
    curl = curl_easy_init();
    const std::string end = "http://127.0.0.1:" + port + "/sessions/end?uin=10001";
    curl_easy_setopt(curl, CURLOPT_URL, end.c_str());
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    EXPECT_EQ(curl_easy_perform(curl), CURLE_OK);
    curl_easy_cleanup(curl);
    EXPECT_EQ(body, "{\"ended\":0}\n");
}

// A fleet too small or too large for one machine is refused before anything listens.
TEST(SandboxProgram, RefusesAFleetOutOfRange) {
    for (const char* count : {"0", "1000000", "-3", "ten"}) {
        SandboxProcess process({"--port", "0", "--accounts", count});
        const std::string output = process.ReadUntil(kHelpHint);
        EXPECT_EQ(process.Wait(), 2) << count;
        EXPECT_NE(output.find("bad value for --accounts"), std::string::npos) << output;
        EXPECT_EQ(output.find("listening"), std::string::npos) << output;
    }
}

// The body of a GET on loopback, and its status.
std::string Fetch(const std::string& url, long& status) {
    std::string body;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    status = curl_easy_perform(curl) == CURLE_OK ? 0 : -1;
    if (status == 0) {
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    }
    curl_easy_cleanup(curl);
    return body;
}

TEST(SandboxProgram, ServesEveryFleetAccountsStatistics) {
    SandboxProcess process({"--port", "0", "--accounts", "3", "--stats-port", "0"});
    const std::string output = process.ReadUntil("signed with");
    EXPECT_NE(output.find("demo accounts 20001 ... 20003 / kelvarin-demo"), std::string::npos)
        << output;
    const size_t at = output.find("statistics on 127.0.0.1:");
    ASSERT_NE(at, std::string::npos) << output;
    const std::string base =
        "http://127.0.0.1:" + output.substr(at + 24, output.find('\n', at) - at - 24);

    long status = 0;
    const std::string all = Fetch(base + "/stats/all", status);
    EXPECT_EQ(status, 200);
    for (const char* row :
         {"{\"account\":\"10001\",\"calls\":0,\"earnedMinutes\":0,\"gold\":0,"
          "\"logins\":0,\"moves\":0,\"possibleMinutes\":0,\"utilization\":1.0}",
          "\"account\":\"10002\"", "\"account\":\"20001\"", "\"account\":\"20003\""}) {
        EXPECT_NE(all.find(row), std::string::npos) << row << " in " << all;
    }
    EXPECT_EQ(all.find("20004"), std::string::npos) << all;
    EXPECT_NE(all.find("\"crossedLogins\":0"), std::string::npos) << all;

    EXPECT_NE(Fetch(base + "/stats?uin=20002", status).find("\"account\" : \"20002\""),
              std::string::npos);
    EXPECT_EQ(status, 200);
    EXPECT_NE(Fetch(base + "/stats", status).find("\"account\" : \"10001\""), std::string::npos);
    Fetch(base + "/stats?uin=20004", status);
    EXPECT_EQ(status, 404);
}

TEST(SandboxProgram, RefusesATimeScaleItsClockCannotRun) {
    for (const char* scale : {"inf", "1e308", "100001", "nan", "0", "-2", "x"}) {
        SandboxProcess process({"--port", "0", "--time-scale", scale});
        const std::string output = process.ReadUntil("--help");
        if (output.find("--help") == std::string::npos) {
            ADD_FAILURE() << "--time-scale " << scale << " was taken: " << output;
            continue;  // it serves on; the process's end stops it
        }
        EXPECT_EQ(process.Wait(), 2) << scale;
        EXPECT_NE(output.find("bad value for --time-scale"), std::string::npos) << output;
    }
}

TEST(SandboxProgram, RefusesASessionLengthThatIsNoNumberOfHours) {
    for (const char* hours : {"-1", "x", "9000"}) {
        SandboxProcess process({"--port", "0", "--session-hours", hours});
        const std::string output = process.ReadUntil(kHelpHint);
        EXPECT_EQ(process.Wait(), 2) << hours;
        EXPECT_NE(output.find("bad value for --session-hours"), std::string::npos) << output;
    }
}

}  // namespace
}  // namespace kelvarin::sandbox
