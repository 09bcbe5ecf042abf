#include "base/app_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace kelvarin {

namespace {

std::filesystem::path ChooseSettingsFolder() {
    if (const char* home = std::getenv("KELVARIN_HOME"); home != nullptr && *home != '\0') {
        return home;
    }
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg == '/') {
        return std::filesystem::path(xdg) / "kelvarin";
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return std::filesystem::path(home) / ".config" / "kelvarin";
    }
    return {};
}

}  // namespace

std::filesystem::path SettingsFolder() {
    std::filesystem::path folder = ChooseSettingsFolder();
    if (folder.empty()) {
        return {};
    }
    std::error_code error;
    if (std::filesystem::is_directory(folder, error)) {
        return folder;
    }
    std::filesystem::create_directories(folder, error);
    if (error) {
        return {};
    }
    ::chmod(folder.c_str(), 0700);
    return folder;
}

std::filesystem::path ProgramFolder() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return std::filesystem::current_path(error);
    }
    return self.parent_path();
}

}  // namespace kelvarin
