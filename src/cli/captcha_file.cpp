#include "cli/captcha_file.h"

#include "base/atomic_file.h"

namespace kelvarin::cli {

namespace {

std::string ImageExtension(const std::string& image) {
    if (image.rfind("\x89PNG", 0) == 0) {
        return ".png";
    }
    if (image.rfind("GIF8", 0) == 0) {
        return ".gif";
    }
    if (image.rfind("BM", 0) == 0) {
        return ".bmp";
    }
    return ".jpg";
}

}  // namespace

std::optional<std::filesystem::path> SaveCaptchaImage(const std::filesystem::path& folder,
                                                      const std::string& image) {
    const auto path = folder / ("captcha" + ImageExtension(image));
    if (!WriteFileAtomically(path, image)) {
        return std::nullopt;
    }
    return path;
}

}  // namespace kelvarin::cli
