/*
 * Downloads a body of a known size into memory with libcurl and sorts the outcome into one status.
 * DownloadBytes sets up the handle and runs it to the end; meanwhile OnRead collects the data and
 * OnIdle watches for a cancel. Both share a Transfer, whose flags record why a callback stopped
 * the transfer, since curl's own code only says that one did. The flags, the HTTP status and the
 * byte count are weighed once curl returns.
 */
#include "update/package_download.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

namespace kelvarin {

namespace {

// The package download names itself as the platform's download session did.
constexpr const char* kDownloadUserAgent = "ie-only1";
// Small pieces make OnRead run often, so progress and cancelling are fine-grained.
constexpr long kReadSize = 1024;
constexpr long kConnectTimeoutSeconds = 60;
constexpr long kMaxRedirects = 10;
// The buffer grows with what arrives; only this much is set aside up front, whatever size
// the version document announces.
constexpr std::int64_t kMaxReserve = 16 * 1024 * 1024;

struct EasyDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Lives on the stack of DownloadBytes and points to its request, so it is valid only during that
// call.
struct Transfer {
    CURL* curl = nullptr;
    const DownloadRequest* request = nullptr;
    std::string bytes;
    bool cancelled = false;
    bool wrongAnswer = false;
    bool tooLong = false;

    bool Running() const {
        // Without a running flag the download cannot be cancelled. Relaxed order is enough because
        // the flag is only a signal to stop and no other data is read on the strength of it.
        return request->running == nullptr || request->running->load(std::memory_order_relaxed);
    }
};

size_t OnRead(char* data, size_t size, size_t count, void* userData) {
    auto* transfer = static_cast<Transfer*>(userData);
    const size_t n = size * count;
    if (!transfer->Running()) {
        transfer->cancelled = true;
        // Taking fewer bytes than offered makes curl abort with a write error.
        return 0;
    }
    long status = 0;
    curl_easy_getinfo(transfer->curl, CURLINFO_RESPONSE_CODE, &status);
    // Keeps the body of an error page out of the buffer.
    if (status != 200) {
        transfer->wrongAnswer = true;
        return 0;
    }
    const std::int64_t expected = transfer->request->expectedSize;
    const auto received = static_cast<std::int64_t>(transfer->bytes.size());
    // With 1000 bytes expected and 900 held, a piece of 200 is refused whole and the buffer stays
    // at 900.
    if (received + static_cast<std::int64_t>(n) > expected) {
        // A longer body is not this package (it may have been replaced meanwhile); there is
        // no point in reading the rest.
        transfer->tooLong = true;
        return 0;
    }
    transfer->bytes.append(data, n);
    if (transfer->request->progress) {
        transfer->request->progress(static_cast<std::int64_t>(transfer->bytes.size()));
    }
    return n;
}

// Lets a cancel take effect while the server keeps the connection silent.
int OnIdle(void* userData, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* transfer = static_cast<Transfer*>(userData);
    if (!transfer->Running()) {
        transfer->cancelled = true;
        // Any value other than 0 makes curl abort the transfer.
        return 1;
    }
    return 0;
}

}  // namespace

DownloadResult DownloadBytes(const DownloadRequest& request) {
    DownloadResult result;
    const std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    curl_slist* rawHeaders = curl_slist_append(nullptr, "Pragma: no-cache");
    // curl does not copy the header list, so it has to outlive the transfer.
    const std::unique_ptr<curl_slist, ListDeleter> headers(rawHeaders);
    if (!curl || !headers) {
        result.status = DownloadStatus::NoSession;
        return result;
    }

    Transfer transfer;
    transfer.curl = curl.get();
    transfer.request = &request;
    // A negative size cast to size_t would ask for an enormous buffer, so only positive sizes
    // reserve.
    if (request.expectedSize > 0) {
        transfer.bytes.reserve(static_cast<size_t>(std::min(request.expectedSize, kMaxReserve)));
    }

    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    // Holds redirects to the same two schemes, so a server cannot send the download on to file: or
    // another protocol.
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, kDownloadUserAgent);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, kReadSize);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    // A transfer slower than this rate for the whole stall time is ended by curl; there is no
    // limit on the total time, so a slow but steady download can finish.
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT,
                     static_cast<long>(request.stallBytesPerSecond));
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.stallTime.count()));
    // Keeps curl from using signals for its timeouts, which would be unsafe in a program with
    // several threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, OnRead);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, OnIdle);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
    // Progress reports are off by default, and OnIdle would not be called without this.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);

    const CURLcode code = curl_easy_perform(handle);
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    // Moved before the size check below, which counts result.bytes; after a failure it holds
    // whatever part had arrived.
    result.bytes = std::move(transfer.bytes);

    // The order matters, since one failure can fit several cases. A cancel while connecting also
    // leaves status 0, and a refused 404 body also ends in a curl error, which would otherwise
    // read as WrongSize. Status 0 means no HTTP answer came at all; a connection that stalls after
    // a 200 ends as WrongSize.
    if (transfer.cancelled) {
        result.status = DownloadStatus::Cancelled;
    } else if (status == 0) {
        result.status = DownloadStatus::NotOpened;
    } else if (transfer.wrongAnswer || status != 200) {
        result.status = DownloadStatus::WrongAnswer;
    } else if (transfer.tooLong || code != CURLE_OK ||
               static_cast<std::int64_t>(result.bytes.size()) != request.expectedSize) {
        result.status = DownloadStatus::WrongSize;
    } else {
        result.status = DownloadStatus::Complete;
    }
    return result;
}

}  // namespace kelvarin
