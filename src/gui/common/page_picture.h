#pragma once

#include <QByteArray>
#include <QImage>
#include <QUrl>
#include <optional>

namespace kelvarin::gui {

// Decodes the pictures of one page out of one budget of pixels, so that a page's pictures
// together cannot fill the memory however small their files are. Only the raster formats a
// page's pictures come in are read (PNG, JPEG, GIF, BMP), known by their first bytes: a
// vector picture may name files of its own, which would be read from the disk. A picture's
// size is read from its header, and one past the budget is refused before it is unpacked.
class PictureBudget {
public:
    explicit PictureBudget(qint64 pixels) : left_(pixels) {}

    // The picture, its pixels taken from the budget; null for bytes that are no such picture,
    // or one larger than what is left.
    QImage Decode(const QByteArray& bytes);

    qint64 left() const { return left_; }

    // No side of a picture may be longer than this, whatever the budget.
    static constexpr int kLongestSide = 4096;

private:
    qint64 left_;
};

// The bytes a data: address carries (base64 or percent-encoded), or none when it is no data:
// address or carries more than mostBytes.
std::optional<QByteArray> DataAddressBytes(const QUrl& address, qsizetype mostBytes);

}  // namespace kelvarin::gui
