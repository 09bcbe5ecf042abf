#pragma once

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

namespace kelvarin::test {

// A fresh settings folder under /tmp (root(), handed to what the test makes) and the key
// file of the password hash beside it while it lives, so that an engine that saves the
// account never writes to the user's own.
class ScopedTempHome {
public:
    ScopedTempHome() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kelvarin-engine-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            root_ = pattern;
        }
        keyFile_ = root_.string() + ".key";
        Remember("KELVARIN_KEY_FILE", savedKeyFile_);
        setenv("KELVARIN_KEY_FILE", keyFile_.c_str(), 1);
    }
    ~ScopedTempHome() {
        Restore("KELVARIN_KEY_FILE", savedKeyFile_);
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
        std::filesystem::remove(keyFile_, ignored);
    }
    ScopedTempHome(const ScopedTempHome&) = delete;
    ScopedTempHome& operator=(const ScopedTempHome&) = delete;

    const std::filesystem::path& root() const { return root_; }

private:
    static void Remember(const char* name, std::optional<std::string>& saved) {
        if (const char* value = getenv(name)) {
            saved = value;
        }
    }
    static void Restore(const char* name, const std::optional<std::string>& saved) {
        if (saved) {
            setenv(name, saved->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }

    std::filesystem::path root_;
    std::filesystem::path keyFile_;
    std::optional<std::string> savedKeyFile_;
};

}  // namespace kelvarin::test
