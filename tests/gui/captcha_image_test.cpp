/*
 * Encodes small pictures in memory and checks that DecodeCaptchaImage restores their size, and
 * that it returns a null image for bytes it cannot use or for 4096 bytes and more.
 */
#include "gui/login/captcha_image.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

namespace kelvarin::gui::test {
namespace {

std::string Encoded(const char* format, int width = 130, int height = 53) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes.toStdString();
}

TEST(CaptchaImage, EveryCaptchaFormatDecodes) {
    for (const char* format : {"JPEG", "PNG", "BMP"}) {
        const std::string bytes = Encoded(format, 60, 20);
        // Larger input would be refused for its size, whatever its format. At 3 bytes a pixel, a
        // 60×20 bitmap has 3600 bytes of pixels, which leaves room for its header.
        ASSERT_LT(bytes.size(), 4096u) << format;
        const QImage image = DecodeCaptchaImage(bytes);
        EXPECT_EQ(image.size(), QSize(60, 20)) << format;
    }
    // A 1×1 GIF, as Qt only reads the format.
    const std::string gif(
        "GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01"
        "\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;",
        43);
    // The string is built with its length, 43, because it contains zero bytes, at which a plain C
    // string would end.
    EXPECT_EQ(DecodeCaptchaImage(gif).size(), QSize(1, 1));
}

TEST(CaptchaImage, BadBytesGiveNoImage) {
    const std::string png = Encoded("PNG");
    std::string huge = Encoded("BMP", 200, 100);  // a valid image, but too big for the buffer
    // Guards the last case: a smaller file would decode, being valid.
    ASSERT_GE(huge.size(), 4096u);
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"zeros", std::string(4096, '\0')},
        {"truncated", png.substr(0, png.size() / 2)},
        {"not an image", "<html>captcha service unavailable</html>"},
        {"too big", huge},
    };
    for (const auto& [name, bytes] : cases) {
        EXPECT_TRUE(DecodeCaptchaImage(bytes).isNull()) << name;
    }
}

}  // namespace
}  // namespace kelvarin::gui::test
