// services.json, fed arbitrary bytes: reading it must neither crash nor throw, and every host
// it takes must be a plain host name with an optional port.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "transport/services.h"

namespace fs = std::filesystem;

namespace {

const fs::path& TheFile() {
    static const fs::path file = [] {
        std::string pattern =
            (fs::temp_directory_path() / "kelvarin-fuzz-services-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        // Left for whoever owns TMPDIR (scripts/fuzz gives every run a scratch folder).
        return fs::path(pattern) / "services.json";
    }();
    return file;
}

bool IsPlainHost(const std::string& host) {
    for (const char c : host) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '-' || c == ':';
        if (!ok) {
            return false;
        }
    }
    return !host.empty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    std::ofstream(TheFile(), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    const kelvarin::Services services = kelvarin::LoadServices(TheFile());
    for (const std::string* host :
         {&services.accountCheckHost, &services.captchaHost, &services.loginHost,
          &services.qzoneHost, &services.imageCacheHost, &services.appFrameHost,
          &services.gameApiHost, &services.staticHost, &services.makerSiteHost}) {
        if (!IsPlainHost(*host)) {
            std::fprintf(stderr, "services.json gave a host that is no host name\n");
            std::abort();
        }
    }
    return 0;
}
