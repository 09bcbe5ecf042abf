#pragma once

#include <QImage>
#include <string>

class QLabel;

namespace kelvarin::gui {

// Decodes a captcha image (JPEG, GIF, PNG or BMP). Bytes that fill the whole captcha buffer
// or more, and bytes that do not decode, give a null image.
QImage DecodeCaptchaImage(const std::string& bytes);

// The framed box, 130 by 53, in which the login dialog and the captcha prompt show the image.
QLabel* NewCaptchaImageBox();

}  // namespace kelvarin::gui
