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
    // The version offered: its number, which the program compares with its own, and its
    // release, which is what a person knows the program by.
    static constexpr int kNewVersion = KELVARIN_OFFERED_VERSION;
    static constexpr const char* kNewRelease = KELVARIN_OFFERED_RELEASE;
    static constexpr const char* kPackagePath = "/trell2/kelvarin-" KELVARIN_OFFERED_RELEASE ".zip";
    static constexpr const char* kAlertPath = "/trell2/alert-" KELVARIN_OFFERED_RELEASE ".html";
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
    // When on, the offer ends once a client has fetched the package's signature, which the
    // program asks for only after the whole package came: from then on the version document
    // says the client is current, as the maker's site would for a program that now runs the
    // new version. The demo package holds no program, so without this the restarted program
    // would be offered the same version again. SetVersionDocument offers it afresh.
    void SetOfferEndsOnceFetched(bool on);
    // Whether a client has fetched the signature since the offer was made.
    bool packageFetched() const;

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
    bool offerEndsOnceFetched_ = false;
    bool packageFetched_ = false;
    size_t paceBytes_ = 0;
    std::chrono::milliseconds pacePause_{0};
};

}  // namespace kelvarin::sandbox
