#pragma once

// Internal to transport/: the process-wide libcurl state.

typedef void CURLSH;  // NOLINT: matches libcurl's own typedef

namespace kelvarin::detail {

// Initialises libcurl once and returns the share that holds the cookie store of the whole
// process. Every easy handle of ours attaches it (with CURLOPT_COOKIEFILE "" so that libcurl
// actually uses cookies).
CURLSH* CookieShare();

}  // namespace kelvarin::detail
