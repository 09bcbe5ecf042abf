#pragma once

// Internal to transport/: the libcurl state behind requests and cookie stores.

typedef void CURLSH;  // NOLINT: matches libcurl's own typedef

namespace kelvarin {

class CookieStore;

namespace detail {

// Initialises libcurl once for the process (thread-safe); every user of libcurl calls it first.
void InitCurl();

// The share that holds the store's cookies. Every easy handle that works for the store's
// account attaches it (with CURLOPT_COOKIEFILE "" so that libcurl actually uses cookies).
CURLSH* ShareOf(const CookieStore& store);

}  // namespace detail
}  // namespace kelvarin
