#include "cli/terminal.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <iostream>

namespace kelvarin::cli {

namespace {

std::string StripLineEnd(std::string line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.pop_back();
    }
    return line;
}

}  // namespace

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
        ::tcsetattr(tty, TCSAFLUSH, &saved);
        (void)!::write(tty, "\n", 1);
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
