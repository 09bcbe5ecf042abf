/*
 * Chooses and creates the settings folder and finds the program's own. Choosing only computes a
 * path from variables read through a replaceable lookup; the disk is touched when
 * MakeSettingsFolder is called, which takes the empty path of a failed choice as failure.
 */
#include "base/app_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace kelvarin {

Environment ProcessEnvironment() {
    return [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (value == nullptr) {
            return std::nullopt;
        }
        return std::string(value);
    };
}

std::filesystem::path ChooseSettingsFolder(const std::optional<std::string>& given,
                                           const Environment& env) {
    // An unset variable, an empty one and a missing lookup all read as "".
    const auto read = [&env](const char* name) {
        return env ? env(name).value_or(std::string()) : std::string();
    };
    // A given folder stands in for KELVARIN_HOME, an empty one included.
    const std::string home = given ? *given : read("KELVARIN_HOME");
    if (!home.empty()) {
        return home;
    }
    // A relative value such as "conf" is passed over and HOME decides.
    if (const std::string xdg = read("XDG_CONFIG_HOME"); !xdg.empty() && xdg.front() == '/') {
        return std::filesystem::path(xdg) / "kelvarin";
    }
    if (const std::string user = read("HOME"); !user.empty()) {
        return std::filesystem::path(user) / ".config" / "kelvarin";
    }
    return {};
}

bool MakeSettingsFolder(const std::filesystem::path& folder) {
    if (folder.empty()) {
        return false;
    }
    std::error_code error;
    // A folder that already exists keeps its permissions; only a new one is closed to other users.
    if (std::filesystem::is_directory(folder, error)) {
        return true;
    }
    std::filesystem::create_directories(folder, error);
    if (error) {
        return false;
    }
    ::chmod(folder.c_str(), 0700);
    return true;
}

std::filesystem::path ProgramFolder() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        // Without /proc the working folder stands in.
        return std::filesystem::current_path(error);
    }
    return self.parent_path();
}

}  // namespace kelvarin
