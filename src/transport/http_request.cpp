#include "transport/http_request.h"

#include <curl/curl.h>
#include <stdlib.h>

#include <algorithm>
#include <memory>
#include <string_view>

#include "transport/codepage.h"
#include "transport/curl_share.h"

namespace kelvarin {

namespace {

// Comparable to the platform stack's own defaults: give up on a connection after a minute
// and on an answer that stalls for a minute. A trickle that never quite stalls is cut by the
// whole exchange's deadline (Limits).
constexpr long kConnectTimeoutSeconds = 60;
constexpr long kStallSeconds = 60;
constexpr long kMaxRedirects = 10;
constexpr const char* kFollowedSchemes = "http,https";

struct EasyDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

std::string HeaderName(const std::string& line) {
    std::string name = line.substr(0, line.find(':'));
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return name;
}

// Request header lines in the order they are added; a line whose name is already present is
// dropped (the browser stack's add-if-new rule).
class HeaderLines {
public:
    void AddIfNew(const std::string& line) {
        const std::string name = HeaderName(line);
        for (const auto& existing : lines_) {
            if (HeaderName(existing) == name) {
                return;
            }
        }
        lines_.push_back(line);
    }

    std::unique_ptr<curl_slist, ListDeleter> ToList() const {
        curl_slist* list = nullptr;
        for (const auto& line : lines_) {
            curl_slist* grown = curl_slist_append(list, line.c_str());
            if (grown == nullptr) {
                curl_slist_free_all(list);
                return nullptr;
            }
            list = grown;
        }
        return std::unique_ptr<curl_slist, ListDeleter>(list);
    }

private:
    std::vector<std::string> lines_;
};

struct Receiver {
    std::vector<char>* buffer = nullptr;
    size_t maxBytes = 0;
};

size_t AppendBody(char* data, size_t size, size_t count, void* userData) {
    auto* receiver = static_cast<Receiver*>(userData);
    const size_t bytes = size * count;
    if (bytes > receiver->maxBytes - receiver->buffer->size()) {
        return 0;  // a short count makes the transfer fail at once
    }
    receiver->buffer->insert(receiver->buffer->end(), data, data + bytes);
    return bytes;
}

// Stops a transfer once its owner has abandoned it; libcurl asks at least about once a
// second, also while the other side keeps silent.
int StopWhenAbandoned(void* userData, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::atomic<bool>*>(userData)->load() ? 1 : 0;
}

std::string EnvironmentValue(const char* name) {
    const char* value = ::getenv(name);
    return value != nullptr ? value : "";
}

// Whether libcurl sends a request for `host` through a proxy, by the environment's rules it
// follows for plain HTTP: http_proxy (lower case only) or all_proxy, unless no_proxy names
// the host or one of its parent domains, or is "*".
bool GoesThroughProxy(std::string_view host) {
    std::string proxy = EnvironmentValue("http_proxy");
    for (const char* name : {"all_proxy", "ALL_PROXY"}) {
        if (proxy.empty()) {
            proxy = EnvironmentValue(name);
        }
    }
    if (proxy.empty()) {
        return false;
    }
    std::string exceptions = EnvironmentValue("no_proxy");
    if (exceptions.empty()) {
        exceptions = EnvironmentValue("NO_PROXY");
    }
    host =
        host.substr(0, host.rfind(':') == std::string_view::npos ? host.size() : host.rfind(':'));
    size_t start = 0;
    while (start <= exceptions.size()) {
        const size_t end = std::min(exceptions.find(',', start), exceptions.size());
        std::string_view entry(exceptions.data() + start, end - start);
        while (!entry.empty() && entry.front() == ' ') {
            entry.remove_prefix(1);
        }
        while (!entry.empty() && entry.back() == ' ') {
            entry.remove_suffix(1);
        }
        if (!entry.empty() && entry.front() == '.') {
            entry.remove_prefix(1);
        }
        if (entry == "*") {
            return false;
        }
        if (!entry.empty() && (host == entry || (host.size() > entry.size() &&
                                                 host.substr(host.size() - entry.size()) == entry &&
                                                 host[host.size() - entry.size() - 1] == '.'))) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

HttpRequest::Failure FailureOf(CURLcode result, long status, bool proxied) {
    using Failure = HttpRequest::Failure;
    switch (result) {
        case CURLE_OK:
            if (status == 407) {
                return Failure::kProxyRefused;
            }
            return status == 200 ? Failure::kNone : Failure::kHttpStatus;
        case CURLE_COULDNT_RESOLVE_HOST:
            return Failure::kHostNotFound;
        case CURLE_COULDNT_RESOLVE_PROXY:
            return Failure::kProxyNotFound;
        case CURLE_COULDNT_CONNECT:
            return proxied ? Failure::kProxyRefused : Failure::kCannotConnect;
        case CURLE_OPERATION_TIMEDOUT:
            return Failure::kTimedOut;
        case CURLE_GOT_NOTHING:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_PARTIAL_FILE:
            return Failure::kConnectionLost;
        case CURLE_WRITE_ERROR:
            return Failure::kAnswerTooLarge;
        case CURLE_ABORTED_BY_CALLBACK:
            return Failure::kAbandoned;
        default:
            return Failure::kOther;
    }
}

}  // namespace

std::string DescribeFailure(const HttpRequest& request) {
    using Failure = HttpRequest::Failure;
    switch (request.failure()) {
        case Failure::kNone:
            return {};
        case Failure::kHostNotFound:
            return "找不到服务器";
        case Failure::kProxyNotFound:
            return "找不到代理服务器";
        case Failure::kCannotConnect:
            return "无法连接到服务器";
        case Failure::kProxyRefused:
            return "代理服务器拒绝连接";
        case Failure::kTimedOut:
            return "连接超时";
        case Failure::kConnectionLost:
            return "连接中断";
        case Failure::kHttpStatus:
            return "服务器回答错误（HTTP " + std::to_string(request.status()) + "）";
        case Failure::kAnswerTooLarge:
            return "服务器的回答过长";
        case Failure::kAbandoned:
            return "请求已取消";
        case Failure::kOther:
            break;
    }
    return "网络错误";
}

void HttpRequest::SetServer(const std::string& host) {
    server_ = host;
    if (receiveBuffer_.capacity() == 0) {
        receiveBuffer_.reserve(kInitialCapacity + 1);
        receiveBuffer_.assign(1, '\0');
    }
}

bool HttpRequest::Get(const std::string& path, const std::string& referer, bool raw) {
    return Send(path, nullptr, referer, raw);
}

bool HttpRequest::Post(const std::string& path, const std::string& body, const std::string& referer,
                       bool raw) {
    return Send(path, &body, referer, raw);
}

bool HttpRequest::Send(const std::string& path, const std::string* body, const std::string& referer,
                       bool raw) {
    failure_ = Failure::kOther;
    status_ = 0;
    if (abandoned_) {
        failure_ = Failure::kAbandoned;
        return false;
    }
    detail::InitCurl();
    std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    if (!curl) {
        return false;
    }
    HeaderLines headers;
    headers.AddIfNew("Accept: */*");
    headers.AddIfNew("Content-Type: application/x-www-form-urlencoded");
    if (!referer.empty()) {
        headers.AddIfNew("Referer: " + referer);
    }
    headers.AddIfNew("x-flash-version: 10,0,42,34");
    headers.AddIfNew("Accept-Language: zh-CN");
    const auto headerList = headers.ToList();
    if (!headerList) {
        return false;
    }

    const std::string url = "http://" + server_ + path;
    std::string encodedBody;
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    curl_easy_setopt(handle, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headerList.get());
    if (cookies_ != nullptr) {
        curl_easy_setopt(handle, CURLOPT_SHARE, detail::ShareOf(*cookies_));
    }
    curl_easy_setopt(handle, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
    // Requests start as plain HTTP and follow a redirect to HTTP or HTTPS, as a browser
    // does, and to nothing else (no file, no other scheme). libcurl checks every URL of the
    // transfer, redirects included, against the first list as well, so both must name https.
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, kFollowedSchemes);
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, kFollowedSchemes);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(limits_.deadline.count()));
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, StopWhenAbandoned);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &abandoned_);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    if (body != nullptr) {
        encodedBody = WideToAnsi(*body);
        curl_easy_setopt(handle, CURLOPT_POST, 1L);
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(encodedBody.size()));
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, encodedBody.data());
    } else {
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    }

    // The buffer keeps its capacity from one request to the next, so ordinary answers cause
    // no allocation; it holds the body followed by one 0 byte.
    receiveBuffer_.clear();
    Receiver receiver{&receiveBuffer_, limits_.maxAnswerBytes};
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, AppendBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &receiver);

    const CURLcode result = curl_easy_perform(handle);
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    bytesReceived_ = receiveBuffer_.size();
    receiveBuffer_.push_back('\0');
    status_ = status;
    failure_ =
        FailureOf(result, status, result == CURLE_COULDNT_CONNECT && GoesThroughProxy(server_));
    if (failure_ != Failure::kNone) {
        return false;
    }
    if (!raw) {
        responseText_ = AnsiToWide(std::string_view(receiveBuffer_.data()));
    }
    return true;
}

}  // namespace kelvarin
