/*
 * Turns raw request text into the pieces the services work with: target, parameters, cookies and
 * host names. SplitTarget cuts the target apart and hands the host to HostWithoutPort, which
 * IsLoopbackHost uses as well. ParseParams decodes its pieces with PercentDecode, while cookies
 * and paths are left undecoded. The functions share no state and report no errors: malformed text
 * is kept as it stands or skipped.
 */
#include "http_parse.h"

#include <algorithm>
#include <cctype>

namespace kelvarin::sandbox {
namespace {

// Gives -1 for a character that is no hexadecimal digit, so PercentDecode can use it first as the
// test and then as the value.
int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::string Lower(std::string_view text) {
    std::string out(text);
    // The unsigned char matters: std::tolower is undefined for the negative values that bytes
    // above 127 have where char is signed.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace

std::string PercentDecode(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+' && plusIsSpace) {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
                   HexValue(text[i + 2]) >= 0) {
            // "%41" gives 4 * 16 + 1 = 65, the letter A. Both digits are then skipped, so the
            // result is not decoded a second time: "%2541" becomes "%41".
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

void ParseParams(std::string_view text, std::multimap<std::string, std::string>& out) {
    while (!text.empty()) {
        size_t amp = text.find('&');
        // Cut first and decoded afterwards, so an escaped separator stays inside its value:
        // "a=x%26y" gives a with the value "x&y".
        std::string_view piece = text.substr(0, amp);
        text = amp == std::string_view::npos ? std::string_view{} : text.substr(amp + 1);
        if (piece.empty()) {
            continue;
        }
        size_t eq = piece.find('=');
        if (eq == std::string_view::npos) {
            out.emplace(PercentDecode(piece), std::string{});
        } else {
            out.emplace(PercentDecode(piece.substr(0, eq)), PercentDecode(piece.substr(eq + 1)));
        }
    }
}

void ParseCookies(std::string_view header, std::map<std::string, std::string>& out) {
    while (!header.empty()) {
        size_t semi = header.find(';');
        std::string_view piece = Trim(header.substr(0, semi));
        header = semi == std::string_view::npos ? std::string_view{} : header.substr(semi + 1);
        size_t eq = piece.find('=');
        // A piece without "=" or with nothing before it is no cookie and is dropped; "a=" is kept
        // with an empty value.
        if (piece.empty() || eq == 0 || eq == std::string_view::npos) {
            continue;
        }
        out.emplace(std::string(Trim(piece.substr(0, eq))),
                    std::string(Trim(piece.substr(eq + 1))));
    }
}

Target SplitTarget(std::string_view target) {
    Target result;
    std::string_view rest = target;
    constexpr std::string_view kScheme = "http://";
    // Only the scheme is compared without regard to case; a target in another form goes on whole
    // and leaves host empty.
    if (rest.size() >= kScheme.size() && Lower(rest.substr(0, kScheme.size())) == kScheme) {
        rest.remove_prefix(kScheme.size());
        size_t end = rest.find_first_of("/?");
        result.host = HostWithoutPort(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
    }
    size_t question = rest.find('?');
    std::string_view path = rest.substr(0, question);
    result.path.assign(path.empty() ? std::string_view("/") : path);
    if (question != std::string_view::npos) {
        result.query.assign(rest.substr(question + 1));
    }
    return result;
}

std::string HostWithoutPort(std::string_view host) {
    host = Trim(host);
    // Credentials in an absolute URL ("user@host") are not part of the host.
    if (size_t at = host.rfind('@'); at != std::string_view::npos) {
        host.remove_prefix(at + 1);
    }
    // A bracketed address keeps its brackets and loses what follows them: "[::1]:80" becomes
    // "[::1]".
    if (!host.empty() && host.front() == '[') {
        size_t close = host.find(']');
        return Lower(host.substr(0, close == std::string_view::npos ? host.size() : close + 1));
    }
    // Exactly one colon means a port. Bare IPv6 text such as "::1" has more and must not be cut.
    if (std::count(host.begin(), host.end(), ':') == 1) {
        host = host.substr(0, host.find(':'));
    }
    return Lower(host);
}

bool IsIpAddress(std::string_view host) {
    if (host.empty()) {
        return false;
    }
    // A colon alone decides for IPv6, so "name:80" would count as an address; take the port off
    // first.
    if (host.find(':') != std::string_view::npos || host.front() == '[') {
        return true;
    }
    return std::all_of(host.begin(), host.end(),
                       [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
}

bool IsLoopbackHost(std::string_view host) {
    std::string bare = HostWithoutPort(host);
    // The second test keeps a name such as "127.example.com" from passing by its first label.
    return bare == "localhost" || bare == "::1" || bare == "[::1]" ||
           (bare.rfind("127.", 0) == 0 && IsIpAddress(bare));
}

}  // namespace kelvarin::sandbox
