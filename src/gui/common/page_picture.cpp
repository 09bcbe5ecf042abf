#include "gui/common/page_picture.h"

#include <QBuffer>
#include <QImageReader>
#include <limits>

namespace kelvarin::gui {
namespace {

// The reader's format for bytes of a raster format, by the format's own signature.
QByteArray RasterFormat(const QByteArray& bytes) {
    if (bytes.startsWith("\x89PNG\r\n\x1a\n")) {
        return "png";
    }
    if (bytes.startsWith("\xff\xd8\xff")) {
        return "jpeg";
    }
    if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a")) {
        return "gif";
    }
    if (bytes.startsWith("BM")) {
        return "bmp";
    }
    return {};
}

}  // namespace

QImage PictureBudget::Decode(const QByteArray& bytes) {
    const QByteArray format = RasterFormat(bytes);
    if (format.isEmpty()) {
        return {};
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // Only the format named, never one the reader would guess from the content.
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() || size.width() > kLongestSide ||
        size.height() > kLongestSide) {
        return {};
    }
    const qint64 pixels = qint64{size.width()} * size.height();
    if (pixels > left_) {
        return {};
    }
    // Should the header have lied, the reader refuses to allocate past what is left either:
    // its limit is in megabytes, at four bytes a pixel.
    const qint64 megabytes = (left_ * 4 + (1 << 20) - 1) >> 20;
    reader.setAllocationLimit(
        static_cast<int>(qMin<qint64>(megabytes, std::numeric_limits<int>::max())));
    QImage image = reader.read();
    if (image.isNull()) {
        return {};
    }
    left_ -= qMax(pixels, qint64{image.width()} * image.height());
    if (left_ < 0) {
        left_ = 0;
        return {};
    }
    return image;
}

std::optional<QByteArray> DataAddressBytes(const QUrl& address, qsizetype mostBytes) {
    if (address.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) != 0) {
        return std::nullopt;
    }
    const QByteArray path = address.path(QUrl::FullyEncoded).toLatin1();
    const qsizetype comma = path.indexOf(',');
    if (comma < 0) {
        return std::nullopt;
    }
    const QByteArray head = path.left(comma);
    const QByteArray text = QByteArray::fromPercentEncoding(path.mid(comma + 1));
    const QByteArray bytes =
        head.toLower().endsWith(";base64") ? QByteArray::fromBase64(text) : text;
    if (bytes.size() > mostBytes) {
        return std::nullopt;
    }
    return bytes;
}

}  // namespace kelvarin::gui
