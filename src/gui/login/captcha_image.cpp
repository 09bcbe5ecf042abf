#include "gui/login/captcha_image.h"

#include <QByteArray>

#include "login/action_login.h"

namespace kelvarin::gui {

QImage DecodeCaptchaImage(const std::string& bytes) {
    if (bytes.empty() || bytes.size() >= kCaptchaCapacity) {
        return {};
    }
    QImage image;
    if (!image.loadFromData(
            QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())))) {
        return {};
    }
    // The raw bytes are borrowed: make sure the pixels are the image's own.
    image.detach();
    return image;
}

}  // namespace kelvarin::gui
