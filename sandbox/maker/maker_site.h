#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "maker/package_signer.h"
#include "service.h"

namespace kelvarin::sandbox {

// The version documents the site can answer with.
enum class VersionDocument {
    NoUpdate,      // version 16: the client is current
    Update,        // version 17 with the signed demo package
    ForcedUpdate,  // the same, compulsory
    Malformed,     // not JSON at all
};

// The maker's web site: the version document, the update package with its detached
// signature, the notice page, and the pages the program opens in the user's browser.
// Addresses in its answers name the host the request was sent to (with its port), so they
// work both through the proxy and against the bare loopback address.
class MakerSite : public Service {
public:
    static constexpr const char* kHost = "www.kelvarin.net";
    static constexpr int kNewVersion = 17;
    static constexpr const char* kPackagePath = "/trell2/kelvarin_17.zip";
    static constexpr const char* kAlertPath = "/trell2/alert_17.html";
    // Pages for the version document's login_url and exit_url, and the home page.
    static constexpr const char* kLoginPagePath = "/trell2/login.html";
    static constexpr const char* kExitPagePath = "/trell2/exit.html";
    static constexpr const char* kHomePath = "/index.html";
    static constexpr const char* kNoticePath = "/trell2/notice_v5.html";
    // The notice page's picture and style sheet, which it names relative to itself.
    static constexpr const char* kNoticePicturePath = "/trell2/notice_banner.png";
    static constexpr const char* kNoticeStylePath = "/trell2/notice.css";

    MakerSite();

    std::vector<std::string> Hosts() const override;
    bool Handle(const Request& request, Response& response) override;

    // Everything below may be changed while the site serves.
    void SetVersionDocument(VersionDocument document);
    // Answer the version request with exactly these bytes (legacy code page) instead.
    void SetVersionText(std::string legacyText);
    // Answer the version request with this status (and an error page) instead.
    void SetVersionStatus(int status);
    // Offer these bytes as the package, signed with the sandbox key.
    void SetPackage(std::string bytes);
    // Serve these bytes as the signature file instead of the true signature.
    void SetSignature(std::string signature);
    // Answer the signature file with 404 (true) or with the true signature again (false).
    void SetSignatureMissing(bool missing);
    // The update_size the documents announce instead of the package's true size.
    void SetAnnouncedSize(std::optional<std::int64_t> size);
    // Send the package chunkBytes at a time with a pause after each, as over a slow line;
    // 0 sends it whole again.
    void SetPackagePace(size_t chunkBytes, std::chrono::milliseconds pause);

    std::string package() const;
    // Base64 of the raw public key that verifies the site's packages.
    const std::string& publicKey() const { return signer_.publicKey(); }

private:
    std::string VersionText(const std::string& siteAddress) const;

    const PackageSigner signer_;
    mutable std::mutex mutex_;
    VersionDocument document_ = VersionDocument::NoUpdate;
    std::optional<std::string> versionText_;
    int versionStatus_ = 200;
    std::string package_;
    std::optional<std::string> customSignature_;
    bool signatureMissing_ = false;
    std::optional<std::int64_t> announcedSize_;
    size_t paceBytes_ = 0;
    std::chrono::milliseconds pacePause_{0};
};

}  // namespace kelvarin::sandbox
