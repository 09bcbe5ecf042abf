#pragma once

#include <QByteArray>
#include <QImage>
#include <QUrl>
#include <mutex>
#include <thread>
#include <vector>

namespace kelvarin {
class HttpRequest;
}

namespace kelvarin::gui {

// Web addresses fetched one after another on a thread of the fetch's own, by the program's
// request engine (plain HTTP, the user's proxy honoured). The window that started it looks
// for the answers with Done() from its own thread. Ending the fetch abandons the request in
// hand (it fails within about a second) and waits for the thread, so that no request outlives
// its window, nor the program.
class PageFetch {
public:
    struct Item {
        QUrl address;
        bool ok = false;
        QByteArray body;
        // Decoded here rather than on the windows' thread when the item was asked for as an
        // image; null when the bytes are no picture of a format a page may bring, or one past
        // what is left of the fetch's budget of pixels (page_picture.h).
        QImage image;
    };
    enum class Kind { Page, Image, Text };
    struct Wanted {
        QUrl address;
        Kind kind = Kind::Page;
    };

    // Starts at once. Nothing that is not plain HTTP to a named host is fetched: such an item
    // fails at once, but for a picture written into the page (a data: address), which is
    // decoded like a fetched one. An answer over maxBytes fails. The pictures share one budget
    // of picturePixels.
    PageFetch(std::vector<Wanted> wanted, size_t maxBytes, qint64 picturePixels = 0);
    ~PageFetch();
    PageFetch(const PageFetch&) = delete;
    PageFetch& operator=(const PageFetch&) = delete;

    bool Done();
    // The items in the order asked for; once Done().
    std::vector<Item> Take();

private:
    void Run(size_t maxBytes, qint64 picturePixels);

    const std::vector<Wanted> wanted_;
    std::mutex mutex_;
    bool done_ = false;  // the rest under the mutex
    bool abandoned_ = false;
    HttpRequest* inFlight_ = nullptr;
    std::vector<Item> items_;
    std::thread thread_;  // last: it starts once the rest is made
};

}  // namespace kelvarin::gui
