/*
 * Delivers a notice by starting a program and waiting for it to end. Deliver builds the child's
 * environment and argument list, spawns it with its streams redirected, then polls until it exits,
 * the deadline passes or the caller sets the abandon flag. The started program is waited for on
 * its normal end and after a kill, and failures leave a short text in why.
 */
#include "notify/command_channel.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstring>
#include <thread>

extern char** environ;

namespace kelvarin::notify {

namespace {

constexpr const char* kPrefix = "KELVARIN_NOTICE_";

// toupper is undefined for negative values other than EOF, hence the cast through unsigned char.
std::string Upper(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

}  // namespace

CommandChannel::CommandChannel(int number, CommandSettings settings)
    : name_("command" + std::to_string(number)), settings_(std::move(settings)) {}

std::string CommandChannel::Describe() const {
    return name_ + " (" + (settings_.argv.empty() ? std::string() : settings_.argv.front()) + ")";
}

bool CommandChannel::Deliver(const Notice& notice, const std::atomic<bool>& abandon,
                             std::string& why) {
    if (settings_.argv.empty() || settings_.argv.front().empty()) {
        why = "no program given";
        return false;
    }
    // The process's environment without an older notice's fields, then the notice's.
    std::vector<std::string> environment;
    // Dropping inherited entries with the prefix keeps a stale field from standing beside the new
    // one; a duplicate name would leave it open which value the program reads.
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, kPrefix, std::strlen(kPrefix)) != 0) {
            environment.emplace_back(*entry);
        }
    }
    for (const auto& [name, value] : NoticeFields(notice)) {
        std::string line = value;
        // An environment entry ends at its first NUL, so a NUL inside the value would cut off the
        // rest; a space takes its place.
        for (char& c : line) {
            if (c == '\0') {
                c = ' ';
            }
        }
        environment.push_back(kPrefix + Upper(name) + "=" + line);
    }
    // The pointers refer into the strings of environment, which must not grow or change from here
    // until the spawn. The closing null pointer marks the end of the list.
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> args = settings_.argv;
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 2, 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own process group, so that a stop signal typed at the terminal reaches the program
    // only; and the signal mask of the program's threads is not passed on.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
    pid_t pid = 0;
    // posix_spawn takes the path as given and does not search PATH. It returns the error number
    // itself instead of setting errno, so that value goes to strerror.
    const int started =
        ::posix_spawn(&pid, argv.front(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (started != 0) {
        why = std::string("cannot start: ") + std::strerror(started);
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds{kTimeoutSeconds};
    int status = 0;
    for (;;) {
        // With WNOHANG the result is 0 while the program still runs. Asking before looking at the
        // deadline means a program that has just finished is judged by its own status.
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            break;
        }
        if (done < 0 && errno != EINTR) {
            why = "lost track of it";
            return false;
        }
        // After the kill, the blocking waitpid collects the child so that it does not stay behind
        // as a zombie.
        if (abandon || std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            why = abandon ? "stopped as the program ends"
                          : "took longer than " + std::to_string(kTimeoutSeconds) + " s";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds{20});
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        return true;
    }
    // An exit with 3 gives "exit status 3"; a program ended by SIGKILL gives "ended by signal 9".
    why = WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                            : "ended by signal " + std::to_string(WTERMSIG(status));
    return false;
}

}  // namespace kelvarin::notify
