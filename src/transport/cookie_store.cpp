/*
 * Keeps one account's cookies in a libcurl share and answers which of them a URL would carry. The
 * store has no permanent easy handle: reading and clearing each attach a short-lived one to the
 * share. Reading takes libcurl's cookie list as text lines, parses them and applies the domain,
 * path, secure and expiry rules here. libcurl calls back into the store's mutexes around its
 * access to the shared data.
 */
#include "transport/cookie_store.h"

#include <curl/curl.h>

#include <array>
#include <ctime>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "transport/curl_share.h"

namespace kelvarin {

// libcurl's share of one store's cookies, with the locks libcurl asks the application to
// take around shared data (one mutex per kind of data it shares).
struct CookieStore::Share {
    CURLSH* handle = nullptr;
    // Indexed by curl_lock_data, so the array needs a slot for every value below
    // CURL_LOCK_DATA_LAST.
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
};

struct CookieStoreAccess {
    static CURLSH* Handle(const CookieStore& store) { return store.share_->handle; }

    // The access kind is ignored, so shared reads exclude each other as well. The last argument is
    // the pointer set as CURLSHOPT_USERDATA.
    static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* share) {
        static_cast<CookieStore::Share*>(share)->locks[static_cast<size_t>(data)].lock();
    }

    static void Unlock(CURL*, curl_lock_data data, void* share) {
        static_cast<CookieStore::Share*>(share)->locks[static_cast<size_t>(data)].unlock();
    }
};

namespace detail {

void InitCurl() {
    // A function-local static is initialised once even when several threads arrive together, so
    // the global setup is not repeated for each store.
    static const bool initialised = [] {
        curl_global_init(CURL_GLOBAL_ALL);
        return true;
    }();
    (void)initialised;
}

CURLSH* ShareOf(const CookieStore& store) {
    return CookieStoreAccess::Handle(store);
}

}  // namespace detail

namespace {

struct CookieLine {
    std::string domain;
    bool tailMatch = false;
    std::string path;
    bool secure = false;
    long long expires = 0;
    std::string name;
    std::string value;
};

// Empty fields are kept, because the parser goes by position: "a\t\tb" gives "a", "" and "b". The
// views point into the line and must not outlive it.
std::vector<std::string_view> SplitTabs(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
        if (tab == std::string_view::npos) {
            return fields;
        }
        start = tab + 1;
    }
}

// One line of libcurl's cookie list (Netscape format, "#HttpOnly_" in front of the domain of
// HttpOnly cookies).
bool ParseCookieLine(std::string_view line, CookieLine& cookie) {
    constexpr std::string_view kHttpOnly = "#HttpOnly_";
    if (line.substr(0, kHttpOnly.size()) == kHttpOnly) {
        line.remove_prefix(kHttpOnly.size());
    }
    const auto fields = SplitTabs(line);
    // The seven fields are domain, subdomain flag, path, secure flag, expiry, name and value, in
    // that order.
    if (fields.size() < 7) {
        return false;
    }
    cookie.domain = std::string(fields[0]);
    cookie.tailMatch = fields[1] == "TRUE";
    cookie.path = std::string(fields[2]);
    cookie.secure = fields[3] == "TRUE";
    cookie.expires = std::atoll(std::string(fields[4]).c_str());
    cookie.name = std::string(fields[5]);
    cookie.value = std::string(fields[6]);
    // A leading dot means the same as the subdomain flag, so ".example.com" becomes "example.com"
    // with tailMatch set.
    if (!cookie.domain.empty() && cookie.domain.front() == '.') {
        cookie.domain.erase(0, 1);
        cookie.tailMatch = true;
    }
    return true;
}

std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

bool DomainMatches(const std::string& host, const CookieLine& cookie) {
    const std::string domain = Lower(cookie.domain);
    if (host == domain) {
        return true;
    }
    return cookie.tailMatch && host.size() > domain.size() &&
           host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
           host[host.size() - domain.size() - 1] == '.';
}

bool PathMatches(const std::string& requestPath, const std::string& cookiePath) {
    if (cookiePath.empty() || cookiePath == "/") {
        return true;
    }
    // A request path shorter than the cookie's fails here, which keeps the index below in range.
    // "/game" then covers "/game" and "/game/x" but not "/games".
    if (requestPath.compare(0, cookiePath.size(), cookiePath) != 0) {
        return false;
    }
    return requestPath.size() == cookiePath.size() || cookiePath.back() == '/' ||
           requestPath[cookiePath.size()] == '/';
}

struct UrlParts {
    std::string scheme;
    std::string host;
    std::string path;
};

UrlParts SplitUrl(std::string_view url) {
    UrlParts parts;
    if (const auto colon = url.find("://"); colon != std::string_view::npos) {
        parts.scheme = Lower(std::string(url.substr(0, colon)));
        url.remove_prefix(colon + 3);
    }
    const auto slash = url.find_first_of("/?#");
    std::string_view authority = url.substr(0, slash);
    std::string_view path = slash == std::string_view::npos ? "/" : url.substr(slash);
    path = path.substr(0, path.find_first_of("?#"));
    parts.path = path.empty() ? "/" : std::string(path);
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }
    if (const auto colon = authority.rfind(':');
        colon != std::string_view::npos && authority.find(']') == std::string_view::npos) {
        authority = authority.substr(0, colon);
    }
    parts.host = Lower(std::string(authority));
    return parts;
}

struct EasyDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

std::unique_ptr<CURL, EasyDeleter> AttachedHandle(const CookieStore& store) {
    std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    if (curl) {
        curl_easy_setopt(curl.get(), CURLOPT_SHARE, detail::ShareOf(store));
        // An empty file name turns on the cookie engine without loading a file; a handle without
        // the engine has no cookies to list.
        curl_easy_setopt(curl.get(), CURLOPT_COOKIEFILE, "");
    }
    return curl;
}

}  // namespace

CookieStore::CookieStore() : share_(std::make_unique<Share>()) {
    detail::InitCurl();
    share_->handle = curl_share_init();
    // The lock callbacks and their pointer are in place before cookies become shared data. The
    // pointer stays valid because the Share is on the heap and is not replaced. Only cookies are
    // shared, not connections or other data.
    if (share_->handle != nullptr) {
        curl_share_setopt(share_->handle, CURLSHOPT_LOCKFUNC, CookieStoreAccess::Lock);
        curl_share_setopt(share_->handle, CURLSHOPT_UNLOCKFUNC, CookieStoreAccess::Unlock);
        curl_share_setopt(share_->handle, CURLSHOPT_USERDATA, share_.get());
        curl_share_setopt(share_->handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    }
}

CookieStore::~CookieStore() {
    // The cleanup runs while share_ still exists, since libcurl may call the lock functions during
    // it. It refuses while a handle is still attached, which is why requests must end before the
    // store.
    if (share_->handle != nullptr) {
        curl_share_cleanup(share_->handle);
    }
}

std::string CookieStore::Read(const std::string& url, const std::string& name) const {
    auto curl = AttachedHandle(*this);
    if (!curl) {
        return {};
    }
    curl_slist* list = nullptr;
    if (curl_easy_getinfo(curl.get(), CURLINFO_COOKIELIST, &list) != CURLE_OK) {
        return {};
    }
    const UrlParts target = SplitUrl(url);
    const long long now = static_cast<long long>(std::time(nullptr));
    std::string best;
    size_t bestPathLength = 0;
    bool found = false;
    for (const curl_slist* item = list; item != nullptr; item = item->next) {
        CookieLine cookie;
        if (!ParseCookieLine(item->data, cookie) || cookie.name != name) {
            continue;
        }
        if (!DomainMatches(target.host, cookie) || !PathMatches(target.path, cookie.path)) {
            continue;
        }
        if (cookie.secure && target.scheme != "https") {
            continue;
        }
        // An expiry of 0 marks a session cookie, which has no end time to compare.
        if (cookie.expires != 0 && cookie.expires <= now) {
            continue;
        }
        // The longest cookie path wins: for "/game/x", a cookie set for "/game" beats one for "/".
        // With equal lengths, the first in the list stays.
        if (!found || cookie.path.size() > bestPathLength) {
            best = cookie.name + "=" + cookie.value;
            bestPathLength = cookie.path.size();
            found = true;
        }
    }
    // The list is a copy that belongs to the caller, and best holds its own text, so it can be
    // freed here.
    curl_slist_free_all(list);
    return best;
}

void CookieStore::Clear() {
    auto curl = AttachedHandle(*this);
    if (curl) {
        // The handle works on the shared cookies, so this empties the store itself and not just
        // the temporary handle.
        curl_easy_setopt(curl.get(), CURLOPT_COOKIELIST, "ALL");
    }
}

}  // namespace kelvarin
