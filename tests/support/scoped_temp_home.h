#pragma once

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

namespace kelvarin::test {

// Points the settings folder at a fresh folder under /tmp while it lives, so that an engine
// that saves the account never writes to the user's own.
class ScopedTempHome {
public:
    ScopedTempHome() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kelvarin-engine-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            root_ = pattern;
        }
        if (const char* home = getenv("KELVARIN_HOME")) {
            saved_ = home;
        }
        setenv("KELVARIN_HOME", root_.c_str(), 1);
    }
    ~ScopedTempHome() {
        if (saved_) {
            setenv("KELVARIN_HOME", saved_->c_str(), 1);
        } else {
            unsetenv("KELVARIN_HOME");
        }
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    ScopedTempHome(const ScopedTempHome&) = delete;
    ScopedTempHome& operator=(const ScopedTempHome&) = delete;

    const std::filesystem::path& root() const { return root_; }

private:
    std::filesystem::path root_;
    std::optional<std::string> saved_;
};

}  // namespace kelvarin::test
