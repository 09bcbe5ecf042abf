#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace kelvarin {

// Called after every read with the bytes received so far.
using DownloadProgress = std::function<void(std::int64_t received)>;

struct DownloadRequest {
    std::string url;                // http:// or https:// only
    std::int64_t expectedSize = 0;  // the body must be exactly this long
    DownloadProgress progress;      // may be empty
    // Cleared by whoever wants the download to stop; checked between reads. May be null.
    const std::atomic<bool>* running = nullptr;
    // A download slower than stallBytesPerSecond for stallTime is given up: a server that
    // trickles a byte now and then would otherwise hold the download window open for good.
    // A slow but moving download is never cut, however long it takes. Shorter for tests.
    std::int64_t stallBytesPerSecond = 1024;
    std::chrono::seconds stallTime{60};
};

enum class DownloadStatus {
    Complete,     // status 200 and exactly expectedSize bytes
    NoSession,    // the HTTP stack could not even be set up
    NotOpened,    // no answer at all: name resolution, connection or sending failed
    WrongAnswer,  // an answer other than status 200
    WrongSize,    // the body ended short, ran past expectedSize, or the transfer broke off
                  // or stalled
    Cancelled,    // running was cleared
};

struct DownloadResult {
    DownloadStatus status = DownloadStatus::NotOpened;
    std::string bytes;  // what arrived; the whole package when Complete
};

// Fetches one address in reads of at most 1024 bytes, always from the network (no cache),
// with the update download's own User-Agent. Reading stops as soon as the body runs past
// expectedSize.
DownloadResult DownloadBytes(const DownloadRequest& request);

}  // namespace kelvarin
