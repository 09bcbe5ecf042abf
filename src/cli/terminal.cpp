/*
 * Asks a person for a line on /dev/tty, or reads one from standard input. AskTerminal waits in
 * poll on both the terminal and a pipe; EndTerminalQuestions writes to that pipe, so another
 * thread can cut a waiting question short, and the end is permanent. While input is hidden,
 * hiddenTty and savedSettings let either the asking thread or a stopping one give the echo back.
 */
#include "cli/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <iostream>

namespace kelvarin::cli {

namespace {

std::string StripLineEnd(std::string line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.pop_back();
    }
    return line;
}

// The terminal and its settings while a hidden question is asked; -1 otherwise.
std::atomic<int> hiddenTty{-1};
termios savedSettings{};

// Readable once the questions have ended; never drained, so that it stays so.
class EndPipe {
public:
    // Without a pipe both ends are -1: poll passes over a negative descriptor, and End skips its
    // write.
    EndPipe() {
        if (::pipe2(fds_.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
            fds_ = {-1, -1};
        }
    }
    int ReadEnd() const { return fds_[0]; }
    void End() {
        // The flag is set before the byte goes out, and exchange lets just the first caller write.
        if (!ended_.exchange(true) && fds_[1] >= 0) {
            (void)!::write(fds_[1], "x", 1);
        }
    }
    bool Ended() const { return ended_.load(); }

private:
    std::array<int, 2> fds_{};
    std::atomic<bool> ended_{false};
};

EndPipe& Ending() {
    static EndPipe pipe;
    return pipe;
}

enum class Wait { kInput, kEnded, kFailed };

// Waits until the terminal has input or the questions end.
Wait WaitForInput(int tty) {
    std::array<pollfd, 2> watched{pollfd{tty, POLLIN, 0}, pollfd{Ending().ReadEnd(), POLLIN, 0}};
    for (;;) {
        if (Ending().Ended()) {
            return Wait::kEnded;
        }
        const int ready = ::poll(watched.data(), watched.size(), -1);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready < 0) {
            return Wait::kFailed;
        }
        if (watched[1].revents != 0) {
            return Wait::kEnded;
        }
        // A hang-up counts too: the read that follows then returns 0 or fails, which ends the
        // question.
        if (watched[0].revents != 0) {
            return Wait::kInput;
        }
    }
}

}  // namespace

void EndTerminalQuestions() {
    Ending().End();
}

bool TerminalQuestionsEnded() {
    return Ending().Ended();
}

void RestoreTerminal() {
    // exchange hands the descriptor to one caller only, so the settings are not put back twice.
    const int tty = hiddenTty.exchange(-1);
    if (tty >= 0) {
        ::tcsetattr(tty, TCSAFLUSH, &savedSettings);
        (void)!::write(tty, "\n", 1);
    }
}

std::optional<std::string> AskTerminal(const std::string& prompt, bool hideInput) {
    if (TerminalQuestionsEnded()) {
        return std::nullopt;
    }
    const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (tty < 0) {
        return std::nullopt;
    }
    (void)!::write(tty, prompt.data(), prompt.size());
    termios saved{};
    const bool canHide = hideInput && ::tcgetattr(tty, &saved) == 0;
    if (canHide) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // Stored before hiddenTty is set, because RestoreTerminal uses these settings as soon as
        // it sees a descriptor there.
        savedSettings = saved;
        hiddenTty = tty;
        ::tcsetattr(tty, TCSAFLUSH, &quiet);
    }
    std::string line;
    char c = 0;
    bool any = false;
    // A stop or the end of the run must not wait for a person who may never come.
    while (WaitForInput(tty) == Wait::kInput && ::read(tty, &c, 1) == 1) {
        any = true;
        if (c == '\n') {
            break;
        }
        line += c;
    }
    if (canHide) {
        RestoreTerminal();
    }
    ::close(tty);
    // Enter alone sets any and gives an empty string; no byte at all, or an end while waiting,
    // gives nothing.
    if (!any || TerminalQuestionsEnded()) {
        return std::nullopt;
    }
    return StripLineEnd(line);
}

std::optional<std::string> ReadStdinLine() {
    std::string line;
    // A last line without a line feed still counts; an empty line gives an empty string.
    if (!std::getline(std::cin, line) && line.empty()) {
        return std::nullopt;
    }
    return StripLineEnd(line);
}

}  // namespace kelvarin::cli
