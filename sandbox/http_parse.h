#pragma once

#include <map>
#include <string>
#include <string_view>

namespace kelvarin::sandbox {

// Decodes %XX escapes and, as forms do (plusIsSpace), "+" as a space. A "%" that is not
// followed by two hexadecimal digits stays as it is.
std::string PercentDecode(std::string_view text, bool plusIsSpace = true);

// Splits "a=1&b=2" into decoded pairs, in order; a piece without "=" has an empty value and
// empty pieces are skipped.
void ParseParams(std::string_view text, std::multimap<std::string, std::string>& out);

// Splits a Cookie header ("a=1; b=2") into names and values; the first of a repeated name wins.
void ParseCookies(std::string_view header, std::map<std::string, std::string>& out);

// A request target split the way a proxy sees it. For the absolute form
// "http://host[:port]/path?query" host is set (without the port, lower case); for the origin
// form "/path?query" host stays empty. path never holds the query.
struct Target {
    std::string host;
    std::string path;
    std::string query;
};
Target SplitTarget(std::string_view target);

// "Host:port" or "[::1]:port" to the bare lower-case host.
std::string HostWithoutPort(std::string_view host);

// True for dotted IPv4 text and bracket-less or bracketed IPv6 text.
bool IsIpAddress(std::string_view host);

// 127.0.0.1 and friends, localhost, ::1: addresses that say nothing about which service is meant.
bool IsLoopbackHost(std::string_view host);

}  // namespace kelvarin::sandbox
