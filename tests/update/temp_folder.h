/*
 * Gives update tests a private folder on disk that lives as long as its object, with helpers to
 * write files, read them back and list the tree for comparison.
 */
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace kelvarin::testing {

// A fresh folder under the system's temporary folder, removed with its content at the end.
class TempFolder {
public:
    TempFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kelvarin-update-test-XXXXXX").string();
        // mkdtemp replaces the X's in place, so it needs a writable buffer; if it fails, path_
        // stays empty.
        if (::mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~TempFolder() {
        std::error_code error;
        // The error_code form does not throw on file system errors; an exception leaving a
        // destructor would end the program.
        std::filesystem::remove_all(path_, error);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Every file, link and folder below, relative, folders with a trailing "/".
    std::set<std::string> Contents() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path_)) {
            std::string name = std::filesystem::relative(entry.path(), path_).string();
            // is_directory() follows links; the second test keeps the slash off a link to a
            // folder.
            if (entry.is_directory() && !entry.is_symlink()) {
                name += '/';
            }
            names.insert(name);
        }
        return names;
    }

    // A missing file reads as "", just like an empty one.
    std::string Read(const std::string& name) const {
        std::ifstream in(path_ / name, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

    void Write(const std::string& name, const std::string& bytes) const {
        std::filesystem::create_directories((path_ / name).parent_path());
        std::ofstream(path_ / name, std::ios::binary) << bytes;
    }

private:
    std::filesystem::path path_;
};

}  // namespace kelvarin::testing
