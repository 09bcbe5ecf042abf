/*
 * Holds the table of outside hosts and lets a JSON file override the compiled-in defaults.
 * ServicesOfSettingsFolder picks the file, LoadServices reads it, and IsHostName decides for a
 * value whether it may replace the default. Loading reports no failure: an unreadable file, broken
 * JSON or a bad value leaves the defaults standing. LoadServices and AllAt both walk kFields, so
 * the two cover the same hosts.
 */
#include "transport/services.h"

#include <json/value.h>

#include <mutex>
#include <optional>
#include <string>

#include "base/json_parse.h"
#include "base/small_file.h"

namespace kelvarin {

namespace {

constexpr std::size_t kMaxServicesFileSize = 64 * 1024;

// A host goes straight into request URLs, so only a plain name or address with an optional
// port is taken: nothing that could add a path, a query or credentials.
bool IsHostName(const std::string& host) {
    if (host.empty() || host.size() > 255) {
        return false;
    }
    const auto colon = host.find(':');
    const std::string name = host.substr(0, colon);
    if (name.empty() || name.front() == '.' || name.front() == '-') {
        return false;
    }
    for (const char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '-';
        if (!ok) {
            return false;
        }
    }
    if (colon == std::string::npos) {
        return true;
    }
    const std::string port = host.substr(colon + 1);
    // With the digit check below, five characters at most keep std::stoi within int; "70000"
    // passes here and fails the range check.
    if (port.empty() || port.size() > 5) {
        return false;
    }
    for (const char c : port) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return std::stoi(port) >= 1 && std::stoi(port) <= 65535;
}

struct Field {
    const char* key;
    std::string Services::*member;
};

// Ties a JSON key to the member it sets. A new host needs a row here, or neither services.json nor
// AllAt reaches it.
constexpr Field kFields[] = {
    {"accountCheckHost", &Services::accountCheckHost},
    {"captchaHost", &Services::captchaHost},
    {"loginHost", &Services::loginHost},
    {"qzoneHost", &Services::qzoneHost},
    {"imageCacheHost", &Services::imageCacheHost},
    {"appFrameHost", &Services::appFrameHost},
    {"gameApiHost", &Services::gameApiHost},
    {"staticHost", &Services::staticHost},
    {"makerSiteHost", &Services::makerSiteHost},
};

}  // namespace

std::string Services::QzoneHomePage() const {
    return "http://" + qzoneHost + "/";
}

Services Services::AllAt(const std::string& host) {
    Services services;
    for (const Field& field : kFields) {
        services.*field.member = host;
    }
    return services;
}

Services LoadServices(const std::filesystem::path& file) {
    Services services;
    const std::optional<std::string> text = ReadSmallFile(file, kMaxServicesFileSize);
    Json::Value root;
    if (!text || !ParseJsonText(*text, root) || !root.isObject()) {
        return services;
    }
    for (const Field& field : kFields) {
        // A missing key reads as a null value, which is not a string, so that host keeps its
        // default.
        const Json::Value& value = root[field.key];
        if (value.isString() && IsHostName(value.asString())) {
            services.*field.member = value.asString();
        }
    }
    return services;
}

Services ServicesOfSettingsFolder(const std::filesystem::path& folder) {
    // An empty folder would make the path a plain "services.json" in the working directory, so it
    // gives the defaults instead.
    return folder.empty() ? Services{} : LoadServices(folder / "services.json");
}

}  // namespace kelvarin
