#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvarin::cli {

// How much of a request's head (its request line and header lines) a server keeps.
struct HeadLimits {
    std::size_t bytes = 16 * 1024;
    std::size_t headerLines = 100;
};

// Reads a request's head as its bytes arrive, a piece at a time, looking at each byte once.
// Only the request line is kept apart; header lines are checked for their form and counted.
class RequestHead {
public:
    enum class State {
        kIncomplete,    // the blank line that ends the head has not come yet
        kWhole,         // method(), target() and version() are set
        kMalformed,     // 400: not a request line of HTTP, or a header line without a name
        kLineTooLong,   // 414: the request line alone passes the byte bound
        kTooLarge,      // 431: the head passes the byte bound or has too many header lines
        kWrongVersion,  // 505: HTTP, but not 1.0 or 1.1
    };

    explicit RequestHead(HeadLimits limits = {}) : limits_(limits) {}

    // Takes the next bytes of the connection; the state after them. Bytes after the end of
    // the head, and any once the state is no longer kIncomplete, are not looked at.
    State Add(std::string_view bytes);
    State state() const { return state_; }

    const std::string& method() const { return method_; }
    // The path of the request target, without its query; "/" for a target that names a
    // host alone.
    const std::string& path() const { return path_; }

private:
    void EndLine();
    void TakeRequestLine(std::string_view line);
    void CheckHeaderLine(std::string_view line);

    const HeadLimits limits_;
    State state_ = State::kIncomplete;
    std::size_t received_ = 0;  // bytes of the head so far
    std::size_t lines_ = 0;     // complete lines, the request line included
    std::string line_;          // the line under way, without its line end
    std::string method_;
    std::string path_;
};

// The status code that answers a head in a state other than kWhole or kIncomplete.
int StatusOf(RequestHead::State state);

}  // namespace kelvarin::cli
