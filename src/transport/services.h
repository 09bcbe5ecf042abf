#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace kelvarin {

// Every outside host by its role. Defaults are compiled in; services.json in the settings
// folder overrides any of them ({"loginHost": "127.0.0.1:8347", ...}). A host may carry
// ":port"; requests are sent as http://HOST/path.
struct Services {
    std::string accountCheckHost = "check.ptlogin2.qq.com";
    std::string captchaHost = "captcha.qq.com";
    std::string loginHost = "ptlogin2.qq.com";
    std::string qzoneHost = "qzone.qq.com";          // the Referer of the platform's requests
    std::string imageCacheHost = "imgcache.qq.com";  // inside the login's u1 value
    std::string appFrameHost = "appframe.qzone.qq.com";
    std::string gameApiHost = "trellvox.qzone.qq.com";  // under the login cookies' domain
    std::string staticHost = "trellvox.static.qq.com";
    std::string makerSiteHost = "www.kelvarin.net";

    // The Qzone home page, "http://<qzoneHost>/".
    std::string QzoneHomePage() const;

    // Every host pointed at one address (tests and the in-process sandbox).
    static Services AllAt(const std::string& host);
};

// The table of services.json in the settings folder, the defaults without one.
Services ServicesOfSettingsFolder(const std::filesystem::path& folder);

// Reads a services file over the defaults; unknown keys and values that are not host names
// are ignored (a host is letters, digits, ".", "-" and an optional ":port").
Services LoadServices(const std::filesystem::path& file);

}  // namespace kelvarin
