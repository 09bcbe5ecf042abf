/*
 * Builds the paths for the account check, captcha image and login, sends the requests and
 * interprets the answers. The check yields a code and the account's bytes; a long code goes back
 * into the captcha path as its type, while the bytes are meant for the password digest. Check and
 * login go through RequestWithToken, whereas the image is read straight from the client's request
 * because its length and raw bytes are needed.
 */
#include "login/platform_login.h"

#include <vector>

#include "base/hex.h"
#include "base/string_format.h"
#include "base/unicode.h"
#include "transport/encoding.h"
#include "transport/services.h"

namespace kelvarin {

namespace {

// Empty pieces are kept, so "a,,b" gives three and an empty text gives one. The pieces are views
// into text and must not outlive it. The separator must not be empty, or start would never
// advance.
std::vector<std::string_view> Split(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> pieces;
    size_t start = 0;
    for (;;) {
        const size_t found = text.find(separator, start);
        if (found == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, found - start));
        start = found + separator.size();
    }
}

// Takes what lies between the first and the last single quote, dropping anything outside them. A
// piece without quotes comes back whole, and one with a single quote comes back empty.
std::string_view Unquote(std::string_view piece) {
    const size_t first = piece.find('\'');
    if (first == std::string_view::npos) {
        return piece;
    }
    const size_t last = piece.rfind('\'');
    return piece.substr(first + 1, last > first ? last - first - 1 : 0);
}

// Splitting "\x00\x1f" at each "\x" gives "", "00" and "1f", hence the bytes 0 and 31. Pieces that
// are not exactly two hex digits are skipped, which also disposes of the empty one in front. Zero
// bytes are kept, so the result must be handled by its length.
std::string DecodeEscapedBytes(std::string_view text) {
    std::string bytes;
    for (const std::string_view piece : Split(text, "\\x")) {
        if (piece.size() != 2) {
            continue;
        }
        const int high = HexDigitValue(piece[0]);
        const int low = HexDigitValue(piece[1]);
        if (high >= 0 && low >= 0) {
            bytes += static_cast<char>(high * 16 + low);
        }
    }
    return bytes;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::string CheckAccountPath(const std::string& account, double fraction) {
    return StringPrintf("/check?uin=%s&appid=15000101&r=%.8f", UrlEncodeComponent(account).c_str(),
                        fraction);
}

// The limit itself still counts as ready: 10 characters are a verify code, 11 name a captcha type.
bool NamesCaptchaType(std::string_view checkCode) {
    return Utf8Length(checkCode) > kReadyCheckCodeLength;
}

std::string CaptchaImagePath(const std::string& account, const std::string& vcType,
                             double fraction) {
    // Without a captcha type the image is requested by a general path that does not carry the
    // account.
    if (!NamesCaptchaType(vcType)) {
        return StringPrintf("/getimage?aid=15000101&r=%.8f", fraction);
    }
    return StringPrintf("/getimage?aid=46000101&uin=%s&r=%.8f&vc_type=%s",
                        UrlEncodeComponent(account).c_str(), fraction,
                        UrlEncodeComponent(vcType).c_str());
}

std::string LoginPath(const std::string& account, const std::string& digest,
                      const std::string& verifyCode, const std::string& imageCacheHost) {
    std::string path =
        StringPrintf("/login?u=%s&p=%s&verifycode=%s", UrlEncodeComponent(account).c_str(),
                     UrlEncodeComponent(digest).c_str(), UrlEncodeComponent(verifyCode).c_str());
    path += "&mibao_css=m_qzone&aid=15000101&u1=";
    // The address in u1 is written already percent-encoded, and just the host is encoded here.
    // Encoding the whole again would turn each "%" into "%25".
    path += "http%3A%2F%2F" + UrlEncodeComponent(imageCacheHost) +
            "%2Fqzone%2Fv5%2Floginsucc.html%3Fpara%3Dizone";
    path += "&ptredirect=1&h=1&from_ui=1&dumy=&fp=loginerroralert&g=1&t=1&dummy=";
    return path;
}

// The outputs are assigned after the last check, so a refused answer leaves them alone. For
// example, ptui_checkVC('0','!ABC','\x00\x01') gives the code "!ABC" and the bytes 0 and 1; the
// first argument is required but not read.
bool ParseCheckAnswer(std::string_view answer, std::string& checkCode, std::string& uinBytes) {
    if (answer.find("ptui_checkVC") == std::string_view::npos) {
        return false;
    }
    const size_t open = answer.find('(');
    const size_t close = answer.find(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close <= open) {
        return false;
    }
    const auto pieces = Split(answer.substr(open + 1, close - open - 1), ",");
    if (pieces.size() != 3) {
        return false;
    }
    checkCode = std::string(Unquote(pieces[1]));
    uinBytes = DecodeEscapedBytes(Unquote(pieces[2]));
    return true;
}

bool CheckAccount(PlatformLogin& action, const std::string& account, std::string& checkCode,
                  std::string& uinBytes) {
    const Services services = action.session.services();
    std::string answer;
    if (!RequestWithToken(action, services.accountCheckHost,
                          CheckAccountPath(account, RandomFraction()), services.QzoneHomePage(),
                          answer, false, {})) {
        return false;
    }
    return ParseCheckAnswer(answer, checkCode, uinBytes);
}

bool FetchCaptchaImage(ApiClient& action, const std::string& account, const std::string& vcType,
                       std::string& image, size_t capacity) {
    const Services services = action.session.services();
    action.request.SetServer(services.captchaHost);
    if (!action.request.Get(CaptchaImagePath(account, vcType, RandomFraction()),
                            services.QzoneHomePage(), true)) {
        return false;
    }
    const size_t received = action.request.bytesReceived();
    // The limit is exclusive: with a capacity of 4096, 4095 bytes are kept and 4096 are dropped. A
    // capacity of 0 leaves the image empty. The length is passed to assign because image data may
    // contain zero bytes.
    if (capacity != 0 && received > 0 && received < capacity) {
        image.assign(action.request.body(), received);
    } else {
        image.clear();
    }
    return true;
}

// Each pattern includes the closing quote, so '40' is not taken for '4'. The patterns exclude one
// another, so their order does not matter. An empty answer counts as kOtherRefusal.
SignInResult ClassifyLoginAnswer(std::string_view answer) {
    if (StartsWith(answer, "ptuiCB('4'")) {
        return SignInResult::kWrongCaptcha;
    }
    if (StartsWith(answer, "ptuiCB('3'")) {
        return SignInResult::kWrongPassword;
    }
    if (StartsWith(answer, "ptuiCB('7'")) {
        return SignInResult::kCaptchaEmpty;
    }
    if (StartsWith(answer, "ptuiCB('0'")) {
        return SignInResult::kSignedIn;
    }
    return SignInResult::kOtherRefusal;
}

SignInResult SubmitLogin(PlatformLogin& action, const std::string& account,
                         const std::string& digest, const std::string& verifyCode) {
    const Services services = action.session.services();
    std::string answer;
    if (!RequestWithToken(action, services.loginHost,
                          LoginPath(account, digest, verifyCode, services.imageCacheHost),
                          services.QzoneHomePage(), answer, false, {})) {
        // Kept apart from the refusals: here the request failed and there is no answer to
        // classify.
        return SignInResult::kNoAnswer;
    }
    return ClassifyLoginAnswer(answer);
}

}  // namespace kelvarin
