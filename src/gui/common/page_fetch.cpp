/*
 * Works through a list of addresses one at a time on its own thread, decoding pictures there as
 * well. Run() gathers the results in a local list and hands them over at the end, so an owner
 * polling Done() sees either nothing or the whole list. The mutex guards that handover and the
 * pointer through which the destructor abandons a running request.
 */
#include "gui/common/page_fetch.h"

#include <chrono>
#include <string>
#include <utility>

#include "gui/common/page_picture.h"
#include "transport/http_request.h"

namespace kelvarin::gui {
namespace {

bool IsFetchable(const QUrl& address) {
    return address.isValid() && address.scheme() == QStringLiteral("http") &&
           !address.host().isEmpty();
}

std::string HostOf(const QUrl& address) {
    std::string host = address.host(QUrl::FullyEncoded).toStdString();
    if (address.port() != -1) {
        host += ":" + std::to_string(address.port());
    }
    return host;
}

std::string PathOf(const QUrl& address) {
    // The query stays and the fragment goes. A missing leading slash is added, so an address with
    // only the query ?q=1 asks for /?q=1 and a bare host for /.
    const QString path = address.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority |
                                          QUrl::RemoveFragment | QUrl::FullyEncoded);
    return path.isEmpty() || !path.startsWith(QLatin1Char('/')) ? "/" + path.toStdString()
                                                                : path.toStdString();
}

}  // namespace

PageFetch::PageFetch(std::vector<Wanted> wanted, size_t maxBytes, qint64 picturePixels)
    : wanted_(std::move(wanted)),
      thread_([this, maxBytes, picturePixels] { Run(maxBytes, picturePixels); }) {}

PageFetch::~PageFetch() {
    {
        // Holding the mutex keeps the request alive during Abandon(), since Run() needs it to
        // clear the pointer first. The join waits until it is released, or Run() could never
        // finish.
        std::lock_guard lock(mutex_);
        abandoned_ = true;
        if (inFlight_ != nullptr) {
            inFlight_->Abandon();
        }
    }
    thread_.join();
}

void PageFetch::Run(size_t maxBytes, qint64 picturePixels) {
    PictureBudget pictures(picturePixels);
    std::vector<Item> items;
    items.reserve(wanted_.size());
    for (const Wanted& wanted : wanted_) {
        Item item;
        item.address = wanted.address;
        if (wanted.kind == Kind::Image) {
            // Data that cannot be read falls through to IsFetchable(), which refuses its scheme,
            // so the item is still added as failed.
            if (const auto bytes =
                    DataAddressBytes(wanted.address, static_cast<qsizetype>(maxBytes))) {
                item.image = pictures.Decode(*bytes);
                item.ok = !item.image.isNull();
                items.push_back(std::move(item));
                continue;
            }
        }
        if (IsFetchable(wanted.address)) {
            HttpRequest request;
            HttpRequest::Limits limits;
            limits.maxAnswerBytes = maxBytes;
            limits.deadline = std::chrono::seconds{30};
            request.SetLimits(limits);
            request.SetServer(HostOf(wanted.address));
            {
                // Checking the flag and publishing the pointer under one lock leaves no gap: the
                // destructor either finds this request or keeps it from starting.
                std::lock_guard lock(mutex_);
                if (abandoned_) {
                    return;
                }
                inFlight_ = &request;
            }
            const bool answered = request.Get(PathOf(wanted.address), "", true);
            {
                std::lock_guard lock(mutex_);
                inFlight_ = nullptr;
            }
            if (answered) {
                const std::string_view body = request.bodyView();
                // Copied because the request ends with this block.
                item.body = QByteArray(body.data(), static_cast<qsizetype>(body.size()));
                item.ok = true;
                if (wanted.kind == Kind::Image) {
                    item.image = pictures.Decode(item.body);
                    item.ok = !item.image.isNull();
                    item.body.clear();
                }
            }
        }
        items.push_back(std::move(item));
    }
    std::lock_guard lock(mutex_);
    items_ = std::move(items);
    done_ = true;
}

bool PageFetch::Done() {
    std::lock_guard lock(mutex_);
    return done_;
}

// Moves the list out, so a second call returns nothing.
std::vector<PageFetch::Item> PageFetch::Take() {
    std::lock_guard lock(mutex_);
    return std::move(items_);
}

}  // namespace kelvarin::gui
