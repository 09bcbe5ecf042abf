/*
 * Answers requests for the update site: Handle matches the path and fills the response from fixed
 * pages or from state that the setters change. The setters and Handle take the same mutex, so each
 * request is answered from one consistent state. The version document is built by VersionText,
 * which Handle calls with the lock already held. Serving a signature sets a flag that can turn
 * later version documents into "no update".
 */
#include "maker/maker_site.h"

#include <cctype>
#include <string_view>
#include <utility>

#include "maker/demo_package.h"
#include "png_writer.h"

namespace kelvarin::sandbox {

namespace {

// "谢谢大家给我送钱啊！" in the legacy code page, as the site has always written it.
constexpr std::string_view kConfisMessageGbk =
    "\xd0\xbb\xd0\xbb\xb4\xf3\xbc\xd2\xb8\xf8\xce\xd2\xcb\xcd\xc7\xae\xb0\xa1\xa3\xa1";

// HTTP header names ignore case, so "host" and "HOST" must both match "Host".
bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        // Without the casts, a byte above 127 could reach tolower as a negative number, which is
        // undefined.
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// The host is pasted unescaped into JSON strings and HTML attributes, so quotes, backslashes,
// angle brackets and spaces are refused. Colons and square brackets are let through for ports and
// IPv6, as in "[::1]:8080".
bool IsHostText(std::string_view host) {
    if (host.empty()) {
        return false;
    }
    for (const char c : host) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != ':' &&
            c != '[' && c != ']') {
            return false;
        }
    }
    return true;
}

// "http://" and the host the client addressed, port included.
std::string SiteAddress(const Request& request) {
    for (const auto& [name, value] : request.headers) {
        // A Host header that fails the check is passed over, and the search goes on to the next
        // header.
        if (SameText(name, "Host") && IsHostText(value)) {
            return "http://" + value;
        }
    }
    return std::string("http://") + (IsHostText(request.host) ? request.host : MakerSite::kHost);
}

// Neither argument is escaped, so callers pass finished HTML. The title appears twice, in the head
// and as the heading.
std::string Page(const std::string& title, const std::string& body) {
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + title +
           "</title></head>\n<body><h1>" + title + "</h1>\n" + body + "\n</body></html>\n";
}

void Html(Response& response, const std::string& title, const std::string& body) {
    response.status = 200;
    response.contentType = "text/html; charset=utf-8";
    response.body = Page(title, body);
}

// The notice as the maker writes it: a style sheet, a picture and a link, all named relative
// to the page, so that a client shows it only if it can fetch what a page brings.
std::string NoticePage() {
    // The relative names resolve against /trell2/: "notice.css" becomes kNoticeStylePath, and
    // "../index.html" becomes kHomePath. Moving the page or one of its files means changing both
    // sides.
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Kelvarin 公告</title>\n"
           "<link rel=\"stylesheet\" type=\"text/css\" href=\"notice.css\"></head>\n"
           "<body><h1>Kelvarin 公告</h1>\n"
           "<p><img src=\"notice_banner.png\" alt=\"停车场\"></p>\n"
           "<p>欢迎使用 Kelvarin 自动停车助手！</p>\n"
           "<ul><li>新版本会在启动时自动提示，请及时更新。</li>\n"
           "<li>挂机时请保持网络畅通，遇到验证码请尽快输入。</li>\n"
           "<li>建议勾选“使用免贴卡”，免得爱车被贴条。</li></ul>\n"
           "<p class=\"wish\">祝大家停车愉快，金币多多！</p>\n"
           "<p><a href=\"../index.html\">查看全部功能</a></p>\n"
           "</body></html>\n";
}

// A row of parking places seen from above: white lines on asphalt.
std::string NoticePicture() {
    constexpr int kWidth = 240;
    constexpr int kHeight = 48;
    GrayImage image(kWidth, kHeight, 72);
    for (int x = 0; x < kWidth; ++x) {
        image.Set(x, 2, 240);
        image.Set(x, 3, 240);
    }
    // Dividers start at x = 8, 48, 88, 128, 168 and 208, each two pixels wide, so x + 1 stays
    // inside the 240-pixel image. They run from y = 4, just under the top line, to y = 41.
    for (int x = 8; x < kWidth; x += 40) {
        for (int y = 4; y < kHeight - 6; ++y) {
            image.Set(x, y, 240);
            image.Set(x + 1, y, 240);
        }
    }
    return EncodePng(image);
}

}  // namespace

// The package is ready from the start, but document_ begins as NoUpdate, so it is announced only
// after SetVersionDocument.
MakerSite::MakerSite() : package_(BuildDemoPackage()) {}

std::vector<std::string> MakerSite::Hosts() const {
    return {kHost};
}

// Starts an offer afresh by also clearing the fetched flag, the raw text and the error status.
// Call it before SetVersionText or SetVersionStatus, or it undoes them. The package, signature,
// announced size and pace settings stay as they were.
void MakerSite::SetVersionDocument(VersionDocument document) {
    const std::lock_guard lock(mutex_);
    document_ = document;
    packageFetched_ = false;
    versionText_.reset();
    versionStatus_ = 200;
}

// The text takes the place of the chosen document until SetVersionDocument clears it. A status
// other than 200 still wins over it.
void MakerSite::SetVersionText(std::string legacyText) {
    const std::lock_guard lock(mutex_);
    versionText_ = std::move(legacyText);
}

void MakerSite::SetVersionStatus(int status) {
    const std::lock_guard lock(mutex_);
    versionStatus_ = status;
}

// Nothing needs signing here, because Handle signs the current bytes on request. A signature given
// to SetSignature stays in force for the new package.
void MakerSite::SetPackage(std::string bytes) {
    const std::lock_guard lock(mutex_);
    package_ = std::move(bytes);
}

void MakerSite::SetSignature(std::string signature) {
    const std::lock_guard lock(mutex_);
    customSignature_ = std::move(signature);
    signatureMissing_ = false;
}

// Both values drop a custom signature, which is why false brings back the true one.
void MakerSite::SetSignatureMissing(bool missing) {
    const std::lock_guard lock(mutex_);
    customSignature_.reset();
    signatureMissing_ = missing;
}

void MakerSite::SetAnnouncedSize(std::optional<std::int64_t> size) {
    const std::lock_guard lock(mutex_);
    announcedSize_ = size;
}

void MakerSite::SetPackagePace(size_t chunkBytes, std::chrono::milliseconds pause) {
    const std::lock_guard lock(mutex_);
    paceBytes_ = chunkBytes;
    pacePause_ = pause;
}

void MakerSite::SetOfferEndsOnceFetched(bool on) {
    const std::lock_guard lock(mutex_);
    offerEndsOnceFetched_ = on;
}

bool MakerSite::packageFetched() const {
    const std::lock_guard lock(mutex_);
    return packageFetched_;
}

// Returns a copy made under the lock, since a reference could change under the caller when
// SetPackage runs.
std::string MakerSite::package() const {
    const std::lock_guard lock(mutex_);
    return package_;
}

// The caller must hold mutex_. Locking it again here would be wrong, as std::mutex is not
// recursive.
std::string MakerSite::VersionText(const std::string& siteAddress) const {
    if (versionText_) {
        return *versionText_;
    }
    // These bytes are GBK, matching the charset Handle declares for this answer. They must not be
    // replaced with UTF-8 text.
    const std::string confis = "\"default_confis_msg\":\"" + std::string(kConfisMessageGbk) + "\"";
    // document_ itself is kept, so switching offerEndsOnceFetched_ off brings the offer back even
    // after a fetch.
    const VersionDocument document =
        offerEndsOnceFetched_ && packageFetched_ ? VersionDocument::NoUpdate : document_;
    switch (document) {
        case VersionDocument::NoUpdate:
            return "{\"version\":16,\"update_size\":0,\"force_update\":0,\"delete_old\":0,"
                   "\"alert_url\":\"\",\"update_url\":\"\",\"open_url\":\"\",\"exit_url\":\"\","
                   "\"login_url\":\"\"," +
                   confis + "}";
        case VersionDocument::Update:
        case VersionDocument::ForcedUpdate: {
            // The test is whether a size was set, not whether it is nonzero, so an announced 0 is
            // sent as 0. It changes only this number: with 5 announced, the whole package is still
            // served.
            const std::int64_t size =
                announcedSize_ ? *announcedSize_ : static_cast<std::int64_t>(package_.size());
            // This flag is the only difference between the two update documents.
            const bool forced = document == VersionDocument::ForcedUpdate;
            return "{\"version\":" + std::to_string(kNewVersion) + ",\"version_name\":\"" +
                   kNewRelease + "\",\"update_size\":" + std::to_string(size) +
                   ",\"force_update\":" + (forced ? "1" : "0") +
                   ",\"delete_old\":0,\"alert_url\":\"" + siteAddress + kAlertPath +
                   "\",\"update_url\":\"" + siteAddress + kPackagePath +
                   "\",\"open_url\":\"\",\"exit_url\":\"\",\"login_url\":\"\"," + confis + "}";
        }
        case VersionDocument::Malformed:
            // The text breaks off after a colon, so a parser finds neither a value nor a closing
            // brace.
            return "var version = {version: 17, update_size: ";
    }
    return {};
}

// Returns true when the path was answered, even with an error status. False means that no path
// matched and the response was left untouched.
bool MakerSite::Handle(const Request& request, Response& response) {
    const std::string site = SiteAddress(request);
    const std::string& path = request.path;
    // Held until the return, so the package and its signature state cannot change while one answer
    // is built. Two requests are separate, though: a SetPackage between them gives the client old
    // bytes with a new signature.
    const std::lock_guard lock(mutex_);

    if (path == "/trell2/version.js") {
        response.status = versionStatus_;
        // Checked before the text is built, so an error status hides both the raw text and the
        // chosen document.
        if (versionStatus_ != 200) {
            response.body = Page("出错了", "<p>版本信息暂时无法提供。</p>");
            return true;
        }
        response.contentType = "application/x-javascript; charset=gbk";
        response.body = VersionText(site);
        return true;
    }
    if (path == kPackagePath) {
        response.status = 200;
        response.contentType = "application/zip";
        response.body = package_;
        response.paceBytes = paceBytes_;
        response.pacePause = pacePause_;
        return true;
    }
    // The signature's address is the package's with ".sig" added, so it follows the release name.
    if (path == std::string(kPackagePath) + ".sig") {
        // This branch returns before packageFetched_ is set, so a missing signature never ends the
        // offer.
        if (signatureMissing_) {
            response.status = 404;
            response.body = Page("找不到文件", "<p>没有这个文件。</p>");
            return true;
        }
        response.status = 200;
        response.contentType = "application/octet-stream";
        response.body = customSignature_ ? *customSignature_ : signer_.Sign(package_);
        // Set for a custom signature as well as a true one. Fetching the package alone does not
        // set it.
        packageFetched_ = true;
        return true;
    }
    if (path == kNoticePath) {
        response.status = 200;
        response.contentType = "text/html; charset=utf-8";
        response.body = NoticePage();
        return true;
    }
    if (path == kNoticePicturePath) {
        response.status = 200;
        response.contentType = "image/png";
        response.body = NoticePicture();
        return true;
    }
    if (path == kNoticeStylePath) {
        response.status = 200;
        response.contentType = "text/css; charset=utf-8";
        response.body = "h1 { color: #1c5d99; font-size: large; }\n.wish { color: #b3261e; }\n";
        return true;
    }
    if (path == kLoginPagePath) {
        Html(response, "登录成功",
             "<p>您已成功登录 Kelvarin。</p><p>辅助器将按您的设置自动换停、贴条和举报。</p>");
        return true;
    }
    if (path == kExitPagePath) {
        Html(response, "感谢使用",
             "<p>感谢您使用 Kelvarin，欢迎下次再来！</p><p>您的设置已保存在本机。</p>");
        return true;
    }
    if (path == kAlertPath) {
        Html(response, std::string("Kelvarin ") + kNewRelease + " 新版本",
             "<p>新版本修正了若干问题。</p>"
             "<p>这是沙盒的演示更新：更新包只带来一个说明文件，程序本身不变。</p>"
             "<p><a href=\"" +
                 site + "/download.html\">手动下载</a></p>");
        return true;
    }
    if (path == "/download.html") {
        Html(response, "下载 Kelvarin",
             "<p><a href=\"" + site + kPackagePath + "\">kelvarin-" + kNewRelease + ".zip</a></p>");
        return true;
    }
    if (path == "/client/trellvox") {
        Html(response, "Kelvarin 客户端", "<p>Trellvox 自动停车助手。</p>");
        return true;
    }
    // "/" only when addressed by name: on a bare loopback address it may be another service's.
    if ((path == "/" && request.host == kHost) || path == kHomePath) {
        Html(response, "Kelvarin 功能列表",
             "<ul><li>自动换停：车停满时间后自动换到好友的空车位</li>"
             "<li>自动贴条：给停在自家车位的车贴条</li>"
             "<li>自动举报：举报停在别人家太久的车</li>"
             "<li>免贴卡、双倍卡自动使用</li></ul>");
        return true;
    }
    return false;
}

}  // namespace kelvarin::sandbox
