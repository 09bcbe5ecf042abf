#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace kelvarin::cli {

// How much of a request's head (its request line and header lines) a server keeps.
struct HeadLimits {
    std::size_t bytes = 16 * 1024;
    std::size_t headerLines = 100;
    // Whether the header lines are kept (headers()); a server that reads none keeps no bytes.
    bool keepHeaders = false;
};

// Reads a request's head as its bytes arrive, a piece at a time, looking at each byte once.
// The request line is kept apart; header lines are checked for their form and counted, and
// kept only when the limits ask for them.
class RequestHead {
public:
    enum class State {
        kIncomplete,    // the blank line that ends the head has not come yet
        kWhole,         // method(), target() and version() are set
        kMalformed,     // 400: not a request line of HTTP, or a header line without a name
        kLineTooLong,   // 414: the request line alone passes the byte bound
        kTooLarge,      // 431: the head passes the byte bound
        kTooManyLines,  // 431: the head has more header lines than the bound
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
    // The target's query, after '?', undecoded.
    const std::string& query() const { return query_; }
    // By name in lower case, values without the blanks around them; a name given twice keeps
    // its last value. Empty unless the limits keep headers.
    const std::map<std::string, std::string>& headers() const { return headers_; }
    // How many of the bytes given were the head's: a body starts after them.
    std::size_t headBytes() const { return received_; }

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
    std::string query_;
    std::map<std::string, std::string> headers_;
};

// The status code that answers a head in a state other than kWhole or kIncomplete.
int StatusOf(RequestHead::State state);

}  // namespace kelvarin::cli
