#include "gui/common/page_fetch.h"

#include <QBuffer>
#include <QImageReader>
#include <chrono>
#include <string>
#include <utility>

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
    const QString path = address.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority |
                                          QUrl::RemoveFragment | QUrl::FullyEncoded);
    return path.isEmpty() || !path.startsWith(QLatin1Char('/')) ? "/" + path.toStdString()
                                                                : path.toStdString();
}

// The size is read from the header first, so that a small file that claims a huge picture is
// never unpacked.
QImage DecodeImage(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > PageFetch::kLargestImageSide ||
        size.height() > PageFetch::kLargestImageSide) {
        return {};
    }
    return reader.read();
}

}  // namespace

PageFetch::PageFetch(std::vector<Wanted> wanted, size_t maxBytes)
    : wanted_(std::move(wanted)), thread_([this, maxBytes] { Run(maxBytes); }) {}

PageFetch::~PageFetch() {
    {
        std::lock_guard lock(mutex_);
        abandoned_ = true;
        if (inFlight_ != nullptr) {
            inFlight_->Abandon();
        }
    }
    thread_.join();
}

void PageFetch::Run(size_t maxBytes) {
    std::vector<Item> items;
    items.reserve(wanted_.size());
    for (const Wanted& wanted : wanted_) {
        Item item;
        item.address = wanted.address;
        if (IsFetchable(wanted.address)) {
            HttpRequest request;
            HttpRequest::Limits limits;
            limits.maxAnswerBytes = maxBytes;
            limits.deadline = std::chrono::seconds{30};
            request.SetLimits(limits);
            request.SetServer(HostOf(wanted.address));
            {
                std::lock_guard lock(mutex_);
                if (abandoned_) {
                    return;
                }
                inFlight_ = &request;
            }
            const bool failed = request.Get(PathOf(wanted.address), "", true);
            {
                std::lock_guard lock(mutex_);
                inFlight_ = nullptr;
            }
            if (!failed) {
                const std::string_view body = request.bodyView();
                item.body = QByteArray(body.data(), static_cast<qsizetype>(body.size()));
                item.ok = true;
                if (wanted.kind == Kind::Image) {
                    item.image = DecodeImage(item.body);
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

std::vector<PageFetch::Item> PageFetch::Take() {
    std::lock_guard lock(mutex_);
    return std::move(items_);
}

}  // namespace kelvarin::gui
