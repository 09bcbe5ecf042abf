#include "transport/http_request.h"

#include <curl/curl.h>

#include <memory>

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

}  // namespace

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
    CURLSH* share = detail::CookieShare();
    std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    if (!curl) {
        return true;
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
        return true;
    }

    const std::string url = "http://" + server_ + path;
    std::string encodedBody;
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    curl_easy_setopt(handle, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headerList.get());
    curl_easy_setopt(handle, CURLOPT_SHARE, share);
    curl_easy_setopt(handle, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(limits_.deadline.count()));
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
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
    if (result != CURLE_OK || status != 200) {
        return true;
    }
    if (!raw) {
        responseText_ = AnsiToWide(std::string_view(receiveBuffer_.data()));
    }
    return false;
}

}  // namespace kelvarin
