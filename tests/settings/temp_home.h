#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "base/app_paths.h"

namespace kelvarin::testing_support {

// Every settings test runs against a fresh settings folder and key file under /tmp, never
// against the user's own: the folder is handed to what the test calls, as the programs hand
// theirs down.
class TempHome : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kelvarin-settings-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        Remember("KELVARIN_KEY_FILE", saved_key_);
        UseKeyFile(root_ / "keys" / "hash.key");
        folder_ = root_ / "home";
        ASSERT_TRUE(MakeSettingsFolder(folder_));
    }

    void TearDown() override {
        Restore("KELVARIN_KEY_FILE", saved_key_);
        std::filesystem::remove_all(root_);
    }

    // Another key file stands for another user on the same settings folder.
    void UseKeyFile(const std::filesystem::path& file) {
        setenv("KELVARIN_KEY_FILE", file.c_str(), 1);
    }

    std::string ReadBytes(const std::filesystem::path& path) const {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    void WriteBytes(const std::filesystem::path& path, const std::string& bytes) const {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }

    std::filesystem::path root_;
    std::filesystem::path folder_;

private:
    static void Remember(const char* name, std::optional<std::string>& saved) {
        const char* value = getenv(name);
        saved = value ? std::optional<std::string>(value) : std::nullopt;
    }
    static void Restore(const char* name, const std::optional<std::string>& saved) {
        if (saved) {
            setenv(name, saved->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }

    std::optional<std::string> saved_key_;
};

}  // namespace kelvarin::testing_support
