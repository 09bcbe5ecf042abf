#pragma once

#include <QByteArray>
#include <QImage>
#include <QUrl>
#include <memory>
#include <mutex>
#include <vector>

namespace kelvarin::gui {

// Web addresses fetched one after another on a thread of the fetch's own, by the program's
// request engine (plain HTTP, the user's proxy honoured). The window that started it looks
// for the answers with Done() from its own thread; the thread keeps its own share, so a window
// closed meanwhile leaves it nothing to write into.
class PageFetch {
public:
    struct Item {
        QUrl address;
        bool ok = false;
        QByteArray body;
        // Decoded here rather than on the windows' thread when the item was asked for as an
        // image; null when the bytes are no image, or one too large to draw.
        QImage image;
    };
    enum class Kind { Page, Image, Text };
    struct Wanted {
        QUrl address;
        Kind kind = Kind::Page;
    };

    // Nothing that is not plain HTTP to a named host is fetched: such an item fails at once.
    // An answer over maxBytes fails.
    static std::shared_ptr<PageFetch> Start(std::vector<Wanted> wanted, size_t maxBytes);

    bool Done();
    // The items in the order asked for; once Done().
    std::vector<Item> Take();

    // The largest picture a page may bring, each side in pixels.
    static constexpr int kLargestImageSide = 4096;

private:
    void Run(size_t maxBytes);

    std::vector<Wanted> wanted_;  // read only by the fetching thread once started
    std::mutex mutex_;
    bool done_ = false;  // the rest under the mutex
    std::vector<Item> items_;
};

}  // namespace kelvarin::gui
