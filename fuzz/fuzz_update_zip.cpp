// The update package's extraction, fed arbitrary archives. The signature check that guards
// it in the program is left out here on purpose: the extraction must stay safe even for
// bytes nobody signed. Besides crashes it checks that nothing lands outside the target and
// that no symbolic link is ever created.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "update/archive_install.h"

namespace fs = std::filesystem;

namespace {

struct Folders {
    fs::path outer;   // holds the target and nothing else
    fs::path target;  // where the entries go
};

const Folders& TheFolders() {
    static const Folders folders = [] {
        std::string pattern = (fs::temp_directory_path() / "kelvarin-fuzz-zip-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        // Left for whoever owns TMPDIR (scripts/fuzz gives every run a scratch folder).
        Folders made{pattern, fs::path(pattern) / "program"};
        fs::create_directory(made.target);
        return made;
    }();
    return folders;
}

void Fail(const char* what, const fs::path& path) {
    std::fprintf(stderr, "%s: %s\n", what, path.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const Folders& folders = TheFolders();
    kelvarin::ArchiveInstallOptions options;
    options.maxTotalBytes = 1 << 20;
    options.syncFiles = false;
    kelvarin::InstallArchive(std::string_view(reinterpret_cast<const char*>(data), size),
                             folders.target, options);

    for (const auto& entry : fs::directory_iterator(folders.outer)) {
        if (entry.path() != folders.target) {
            Fail("written outside the target", entry.path());
        }
    }
    for (const auto& entry : fs::recursive_directory_iterator(folders.target)) {
        if (entry.is_symlink()) {
            Fail("symbolic link created", entry.path());
        }
    }
    for (const auto& entry : fs::directory_iterator(folders.target)) {
        fs::remove_all(entry.path());
    }
    return 0;
}
