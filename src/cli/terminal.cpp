#include "cli/terminal.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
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

}  // namespace

void RestoreTerminal() {
    const int tty = hiddenTty.exchange(-1);
    if (tty >= 0) {
        ::tcsetattr(tty, TCSAFLUSH, &savedSettings);
        (void)!::write(tty, "\n", 1);
    }
}

std::optional<std::string> AskTerminal(const std::string& prompt, bool hideInput) {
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
        savedSettings = saved;
        hiddenTty = tty;
        ::tcsetattr(tty, TCSAFLUSH, &quiet);
    }
    std::string line;
    char c = 0;
    bool any = false;
    while (::read(tty, &c, 1) == 1) {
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
    if (!any) {
        return std::nullopt;
    }
    return StripLineEnd(line);
}

std::optional<std::string> ReadStdinLine() {
    std::string line;
    if (!std::getline(std::cin, line) && line.empty()) {
        return std::nullopt;
    }
    return StripLineEnd(line);
}

}  // namespace kelvarin::cli
