#pragma once

#include <QImage>
#include <string>

namespace kelvarin::gui {

// Decodes a captcha image (JPEG, GIF, PNG or BMP). Bytes that fill the whole captcha buffer
// or more, and bytes that do not decode, give a null image.
QImage DecodeCaptchaImage(const std::string& bytes);

}  // namespace kelvarin::gui
