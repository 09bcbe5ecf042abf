/*
 * Builds the full text of an HTTP response as one string, ready to be sent. AnswerTo picks status
 * and body from the request's method and path, taking fresh figures from the engine's counters,
 * while Refusal words the reason for a head that was not accepted. Both end in Compose, which
 * alone knows the response's layout. Nothing is kept between calls.
 */
#include "cli/metrics_answer.h"

#include "cli/metrics_text.h"

namespace kelvarin::cli {

namespace {

constexpr const char* kPlainText = "text/plain; charset=utf-8";

// A status without a case here still makes a well-formed status line, with the phrase "Error".
const char* ReasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 408:
            return "Request Timeout";
        case 414:
            return "URI Too Long";
        case 431:
            return "Request Header Fields Too Large";
        case 503:
            return "Service Unavailable";
        case 505:
            return "HTTP Version Not Supported";
        default:
            return "Error";
    }
}

// Content-Length counts the body even when withBody is false, because HEAD must announce what GET
// would send: for "stopped\n" both say 8. extraHeader is one header line without its line end.
std::string Compose(int status, const char* contentType, const std::string& body, bool withBody,
                    const char* extraHeader = nullptr) {
    std::string answer = "HTTP/1.1 " + std::to_string(status) + " " + ReasonPhrase(status) +
                         "\r\nContent-Type: " + contentType +
                         "\r\nContent-Length: " + std::to_string(body.size()) +
                         "\r\nConnection: close\r\n";
    if (extraHeader != nullptr) {
        answer += extraHeader;
        answer += "\r\n";
    }
    answer += "\r\n";
    if (withBody) {
        answer += body;
    }
    return answer;
}

}  // namespace

std::string AnswerTo(const RequestHead& head, std::uint32_t account,
                     const EngineCounters& counters) {
    const bool get = head.method() == "GET";
    // The method is checked before the path, so a POST to an unknown path gets 405, not 404. HTTP
    // requires the Allow header with a 405.
    if (!get && head.method() != "HEAD") {
        return Compose(405, kPlainText, "only GET is answered here\n", true, "Allow: GET, HEAD");
    }
    if (head.path() == "/metrics") {
        return Compose(200, "text/plain; version=0.0.4; charset=utf-8",
                       MetricsText(account, counters.Read(), counters.clock().Now()), get);
    }
    if (head.path() == "/healthz") {
        // One reading of the counters gives both status and reason, so the two cannot disagree.
        const Health health = HealthOf(counters.Read(), counters.clock().Now());
        return Compose(health.status, kPlainText, health.reason + "\n", get);
    }
    return Compose(404, kPlainText, "only /metrics and /healthz are served here\n", get);
}

std::string Refusal(int status, const HeadLimits& limits, std::chrono::milliseconds deadline) {
    std::string why;
    switch (status) {
        case 408:
            why = "the request's head did not come whole within " +
                  std::to_string(deadline.count()) + " ms";
            break;
        case 414:
            why = "the request line is longer than " + std::to_string(limits.bytes) + " bytes";
            break;
        case 431:
            why = "the request's head is longer than " + std::to_string(limits.bytes) +
                  " bytes or has more than " + std::to_string(limits.headerLines) + " header lines";
            break;
        case 505:
            why = "only HTTP/1.0 and HTTP/1.1 are answered here";
            break;
        default:
            why = "not a request of HTTP/1.x";
            break;
    }
    // The body always goes out, since a refused head may not have yielded a method to tell HEAD
    // by.
    return Compose(status, kPlainText, why + "\n", true);
}

}  // namespace kelvarin::cli
