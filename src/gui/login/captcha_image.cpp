/*
 * Turns fetched captcha bytes into a picture and builds the label that shows it, with a null image
 * standing for input that cannot be shown.
 */
#include "gui/login/captcha_image.h"

#include <QByteArray>
#include <QLabel>

#include "login/platform_login.h"

namespace kelvarin::gui {

QImage DecodeCaptchaImage(const std::string& bytes) {
    if (bytes.empty() || bytes.size() >= kCaptchaCapacity) {
        return {};
    }
    QImage image;
    // No format is named, so Qt recognises it from the data.
    if (!image.loadFromData(
            QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())))) {
        return {};
    }
    // The raw bytes are borrowed: make sure the pixels are the image's own.
    image.detach();
    return image;
}

QLabel* NewCaptchaImageBox() {
    auto* box = new QLabel;
    box->setObjectName(QStringLiteral("imageBox"));
    box->setAccessibleName(QStringLiteral("验证码图片"));
    box->setFrameShape(QFrame::Box);
    box->setFixedSize(130, 53);
    // The picture is stretched to fill the box, whatever its own proportions.
    box->setScaledContents(true);
    return box;
}

}  // namespace kelvarin::gui
