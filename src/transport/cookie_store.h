#pragma once

#include <string>

namespace kelvarin {

// The process-wide cookie store that every request of every thread reads and feeds.
// Returns "name=value" of the cookie that a request to url would carry (domain, path,
// expiry and secure matching as a browser does), the most specific one when several
// match; empty when there is none. url: "http://host[:port][/path]".
std::string ReadCookie(const std::string& url, const std::string& name);

// Forgets every cookie (tests; a sign-out).
void ClearCookies();

}  // namespace kelvarin
