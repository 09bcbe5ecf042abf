#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kelvarin::cli {

// Saves a captcha image into the settings folder as captcha.<kind> (png, gif, bmp, else jpg)
// for the user to open. The file is replaced as the settings files are, by renaming a new
// file into place, so a link planted under that name is replaced and its target never
// written. Returns the file's path, or nothing when it could not be written.
std::optional<std::filesystem::path> SaveCaptchaImage(const std::filesystem::path& folder,
                                                      const std::string& image);

}  // namespace kelvarin::cli
