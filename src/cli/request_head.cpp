/*
 * Parses an HTTP/1.x request head fed in pieces of any size, as a state machine that leaves
 * kIncomplete once and then stays put. Add gathers bytes into line_ and hands each finished line
 * to EndLine, which sends the first to TakeRequestLine and later ones to CheckHeaderLine until a
 * blank line ends the head. StatusOf turns a refusing state into its HTTP status code.
 */
#include "cli/request_head.h"

#include <cstring>

namespace kelvarin::cli {

namespace {

// A character of a method or a header name.
bool IsTokenChar(char c) {
    // strchr also finds the terminating zero of its string, so '\0' has to be ruled out first or
    // it would pass as a token character.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
}

bool IsToken(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    for (const char c : text) {
        if (!IsTokenChar(c)) {
            return false;
        }
    }
    return true;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != prefix[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

RequestHead::State RequestHead::Add(std::string_view bytes) {
    for (const char c : bytes) {
        if (state_ != State::kIncomplete) {
            break;
        }
        // Counted before the byte is used: with a bound of 16384 the 16385th byte is refused.
        // Counting stops at the newline that ends the head, so received_ is then the offset of the
        // body.
        if (++received_ > limits_.bytes) {
            state_ = lines_ == 0 ? State::kLineTooLong : State::kTooLarge;
            break;
        }
        if (c == '\n') {
            if (!line_.empty() && line_.back() == '\r') {
                line_.pop_back();
            }
            EndLine();
        } else {
            line_.push_back(c);
        }
    }
    return state_;
}

// lines_ includes the request line, so it equals n when the nth header line ends: with a bound of
// 100 the 101st is refused. The blank line is tested first, so a head with exactly 100 still
// completes.
void RequestHead::EndLine() {
    if (lines_ == 0) {
        TakeRequestLine(line_);
    } else if (line_.empty()) {
        state_ = State::kWhole;
    } else if (lines_ > limits_.headerLines) {
        state_ = State::kTooManyLines;
    } else {
        CheckHeaderLine(line_);
    }
    ++lines_;
    line_.clear();
}

// Cuts at the first two spaces: "GET /a?b=1 HTTP/1.1" gives "GET", "/a?b=1" and "HTTP/1.1". A
// third space lands in the version and makes the line malformed. On success the state stays
// kIncomplete, as header lines follow.
void RequestHead::TakeRequestLine(std::string_view line) {
    const size_t firstSpace = line.find(' ');
    const size_t secondSpace =
        firstSpace == std::string_view::npos ? firstSpace : line.find(' ', firstSpace + 1);
    if (secondSpace == std::string_view::npos) {
        state_ = State::kMalformed;
        return;
    }
    const std::string_view method = line.substr(0, firstSpace);
    const std::string_view target = line.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    const std::string_view version = line.substr(secondSpace + 1);
    if (!IsToken(method) || target.empty()) {
        state_ = State::kMalformed;
        return;
    }
    for (const char c : target) {
        // The cast matters where char is signed: bytes from 0x80 up would be negative and fall
        // under the bound.
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) {
            state_ = State::kMalformed;
            return;
        }
    }
    std::string_view path = target;
    if (StartsWithNoCase(target, "http://") || StartsWithNoCase(target, "https://")) {
        // The absolute form, as a proxy would be asked: only its path is ours.
        const size_t hostStart = target.find("//") + 2;
        const size_t pathStart = target.find_first_of("/?#", hostStart);
        path = pathStart == std::string_view::npos || target[pathStart] != '/'
                   ? std::string_view("/")
                   : target.substr(pathStart);
    } else if (target.front() != '/' && target != "*") {
        state_ = State::kMalformed;
        return;
    }
    const size_t queryStart = target.find('?');
    if (queryStart != std::string_view::npos) {
        const std::string_view afterMark = target.substr(queryStart + 1);
        query_ = afterMark.substr(0, afterMark.find('#'));
    }
    path = path.substr(0, path.find_first_of("?#"));
    if (version != "HTTP/1.0" && version != "HTTP/1.1") {
        // "HTTP/2.0" has the right shape and gets kWrongVersion; "HTTP/2" is malformed.
        const bool numbered = version.size() == 8 && version.starts_with("HTTP/") &&
                              IsDigit(version[5]) && version[6] == '.' && IsDigit(version[7]);
        state_ = numbered ? State::kWrongVersion : State::kMalformed;
        return;
    }
    method_ = method;
    path_ = path;
}

void RequestHead::CheckHeaderLine(std::string_view line) {
    // A line that continues the one before (a fold) is refused, as the standard allows.
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos || !IsToken(line.substr(0, colon))) {
        state_ = State::kMalformed;
        return;
    }
    if (limits_.keepHeaders) {
        std::string name(line.substr(0, colon));
        for (char& c : name) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        std::string_view value = line.substr(colon + 1);
        const size_t start = value.find_first_not_of(" \t");
        value = start == std::string_view::npos ? std::string_view() : value.substr(start);
        // For a value of blanks alone, find_last_not_of gives npos, and adding 1 wraps it to 0,
        // which leaves the value empty.
        value = value.substr(0, value.find_last_not_of(" \t") + 1);
        headers_[std::move(name)] = value;
    }
}

int StatusOf(RequestHead::State state) {
    switch (state) {
        case RequestHead::State::kLineTooLong:
            return 414;
        case RequestHead::State::kTooLarge:
        case RequestHead::State::kTooManyLines:
            return 431;
        case RequestHead::State::kWrongVersion:
            return 505;
        case RequestHead::State::kIncomplete:
        case RequestHead::State::kWhole:
        case RequestHead::State::kMalformed:
            break;
    }
    return 400;
}

}  // namespace kelvarin::cli
