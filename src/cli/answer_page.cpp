#include "cli/answer_page.h"

#include <algorithm>

namespace kelvarin::cli {

namespace {

std::string Html(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// One column, a large field and buttons: a phone's screen.
PageResponse Page(int status, const std::string& title, const std::string& content,
                  const std::string& refresh = {}) {
    PageResponse response;
    response.status = status;
    response.body =
        "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
        "<meta name=\"robots\" content=\"noindex\">" +
        (refresh.empty() ? std::string()
                         : "<meta http-equiv=\"refresh\" content=\"" + refresh + "\">") +
        "<title>" + Html(title) +
        "</title><style>"
        "body{font-family:sans-serif;margin:0 auto;max-width:28rem;padding:1rem;"
        "font-size:1.2rem}h1{font-size:1.5rem}"
        "img{display:block;width:100%;max-width:20rem;image-rendering:pixelated;"
        "border:1px solid #888;margin:1rem 0}"
        "input,button{display:block;width:100%;box-sizing:border-box;font-size:1.6rem;"
        "padding:.7rem;margin:.5rem 0}"
        "button.more{font-size:1.1rem;background:none;border:none;color:#06c;"
        "text-decoration:underline}"
        ".note{color:#a00}</style></head><body><h1>" +
        Html(title) + "</h1>" + content + "</body></html>\n";
    return response;
}

PageResponse SeeOther(const std::string& where) {
    PageResponse response;
    response.status = 303;
    response.contentType = "text/plain; charset=utf-8";
    response.headers["Location"] = where;
    response.body = "see " + where + "\n";
    return response;
}

PageResponse TooMany(std::chrono::seconds wait) {
    PageResponse response =
        Page(429, "提交太频繁",
             "<p class=\"note\">提交太频繁，请" + std::to_string(wait.count()) + "秒后再试。</p>");
    response.headers["Retry-After"] = std::to_string(std::max<long long>(1, wait.count()));
    return response;
}

std::string ImageType(const std::string& image) {
    if (image.rfind("\x89PNG", 0) == 0) {
        return "image/png";
    }
    if (image.rfind("GIF8", 0) == 0) {
        return "image/gif";
    }
    if (image.rfind("BM", 0) == 0) {
        return "image/bmp";
    }
    return "image/jpeg";
}

// A form is taken only from this page. A browser that marks its requests says where the form
// came from; an older one names the origin, which must be the page's own ("null", from a
// sandboxed or stripped page, is not).
bool CrossSite(const PageRequest& request) {
    const auto site = request.headers.find("sec-fetch-site");
    if (site != request.headers.end()) {
        return site->second != "same-origin" && site->second != "none";
    }
    const auto origin = request.headers.find("origin");
    if (origin == request.headers.end()) {
        return false;  // not a browser's cross-site form, which always names its origin
    }
    const auto host = request.headers.find("host");
    if (host == request.headers.end() || origin->second == "null") {
        return true;
    }
    const std::string& from = origin->second;
    const std::size_t scheme = from.find("://");
    return scheme == std::string::npos || from.substr(scheme + 3) != host->second;
}

}  // namespace

RateLimit::RateLimit(int burst, std::chrono::milliseconds every, Now now)
    : burst_(burst),
      every_(every),
      now_(now ? std::move(now) : Now([] { return std::chrono::steady_clock::now(); })),
      tokens_(burst),
      last_(now_()) {}

bool RateLimit::Take(std::chrono::seconds& wait) {
    std::lock_guard lock(mutex_);
    const auto now = now_();
    const double earned = std::chrono::duration<double>(now - last_).count() /
                          std::chrono::duration<double>(every_).count();
    tokens_ = std::min(burst_, tokens_ + earned);
    last_ = now;
    if (tokens_ >= 1.0) {
        tokens_ -= 1.0;
        return true;
    }
    const double seconds = (1.0 - tokens_) * std::chrono::duration<double>(every_).count();
    wait = std::chrono::seconds{static_cast<long long>(seconds) + 1};
    return false;
}

std::string AnswerLink(const std::string& base, const std::string& code) {
    std::string root = base;
    while (!root.empty() && root.back() == '/') {
        root.pop_back();
    }
    return root + "/answer?code=" + code;
}

AnswerPage::AnswerPage(notify::QuestionDesk& desk, std::string token, RateLimit::Now now)
    : desk_(desk),
      token_(std::move(token)),
      answers_(3, std::chrono::seconds{5}, now),
      wrongKeys_(5, std::chrono::seconds{60}, now) {}

bool AnswerPage::TokenMatches(const std::string& given) const {
    return !token_.empty() && notify::SameSecret(given, token_);
}

PageResponse AnswerPage::Handle(const PageRequest& request) {
    if (request.method != "GET" && request.method != "POST") {
        PageResponse response = Page(405, "不支持", "<p>只接受 GET 和 POST。</p>");
        response.headers["Allow"] = "GET, HEAD, POST";
        return response;
    }
    if (request.method == "GET") {
        if (request.path == "/") {
            return Front(request);
        }
        if (request.path == "/answer") {
            return Question(FormValue(request.query, "code"), {});
        }
        if (request.path == "/answer/image") {
            return Image(FormValue(request.query, "code"));
        }
    } else {
        if (request.path == "/open") {
            return Open(request);
        }
        if (request.path == "/answer") {
            return Post(request, false);
        }
        if (request.path == "/answer/another") {
            return Post(request, true);
        }
    }
    return Page(404, "没有这个页面", "<p>没有这个页面。</p>");
}

PageResponse AnswerPage::Front(const PageRequest& request) {
    // A script may send the token as a bearer token instead of typing it.
    if (const auto given = request.headers.find("authorization");
        given != request.headers.end() && given->second.rfind("Bearer ", 0) == 0) {
        std::chrono::seconds wait{};
        if (!TokenMatches(given->second.substr(7))) {
            if (!wrongKeys_.Take(wait)) {
                return TooMany(wait);
            }
            return Page(403, "令牌不对", "<p class=\"note\">令牌不对。</p>");
        }
        const std::string code = desk_.Code();
        return code.empty() ? Page(200, "没有验证码", "<p>现在没有需要回答的验证码。</p>")
                            : SeeOther("/answer?code=" + code);
    }
    return Page(200, "验证码",
                "<p>请输入本页的令牌，或打开通知里的链接。</p>"
                "<form method=\"post\" action=\"/open\">"
                "<input type=\"password\" name=\"token\" autocomplete=\"current-password\" "
                "aria-label=\"令牌\" placeholder=\"令牌\" required>"
                "<button type=\"submit\">打开</button></form>");
}

PageResponse AnswerPage::Open(const PageRequest& request) {
    if (CrossSite(request)) {
        return Page(403, "拒绝", "<p class=\"note\">跨站提交被拒绝。</p>");
    }
    std::chrono::seconds wait{};
    if (!TokenMatches(FormValue(request.body, "token"))) {
        if (!wrongKeys_.Take(wait)) {
            return TooMany(wait);
        }
        return Page(403, "令牌不对",
                    "<p class=\"note\">令牌不对。</p><p><a href=\"/\">再试一次</a></p>");
    }
    const std::string code = desk_.Code();
    if (code.empty()) {
        return Page(200, "没有验证码",
                    "<p>现在没有需要回答的验证码。</p><p>密码只在终端或密码文件中输入。</p>");
    }
    return SeeOther("/answer?code=" + code);
}

PageResponse AnswerPage::NoQuestion(const std::string& code) {
    if (!code.empty() && desk_.Spent(code)) {
        return Page(410, "已经结束", "<p>这个链接的验证码已经回答过，或者已经不需要了。</p>");
    }
    std::chrono::seconds wait{};
    if (!wrongKeys_.Take(wait)) {
        return TooMany(wait);
    }
    return Page(404, "链接无效", "<p>这个链接无效。</p><p><a href=\"/\">用令牌打开</a></p>");
}

PageResponse AnswerPage::Question(const std::string& code, const std::string& message) {
    const auto view = desk_.Look(code);
    if (!view) {
        return NoQuestion(code);
    }
    const std::string account = std::to_string(view->account);
    if (!view->awaitingAnswer) {
        return Page(200, "正在验证", "<p>帐号 " + account + " 的验证码已提交，正在验证…</p>", "2");
    }
    std::string note = message;
    if (note.empty() && view->lastAnswerWrong) {
        note = "验证码有误, 请重新输入";
    }
    const std::string hidden = "<input type=\"hidden\" name=\"code\" value=\"" + Html(code) + "\">";
    return Page(200, "请输入验证码",
                "<p>帐号 " + account + " 登录需要输入验证码。</p>" +
                    (note.empty() ? std::string() : "<p class=\"note\">" + Html(note) + "</p>") +
                    "<img src=\"/answer/image?code=" + Html(code) +
                    "&amp;n=" + std::to_string(view->generation) +
                    "\" alt=\"验证码\">"
                    "<form method=\"post\" action=\"/answer\">" +
                    hidden +
                    "<input type=\"text\" name=\"answer\" autofocus autocomplete=\"off\" "
                    "autocapitalize=\"off\" spellcheck=\"false\" maxlength=\"" +
                    std::to_string(kLongestAnswer) +
                    "\" aria-label=\"验证码\" placeholder=\"验证码\" required>"
                    "<button type=\"submit\">确定</button></form>"
                    "<form method=\"post\" action=\"/answer/another\">" +
                    hidden + "<button type=\"submit\" class=\"more\">换一张</button></form>");
}

PageResponse AnswerPage::Image(const std::string& code) {
    const auto view = desk_.Look(code);
    if (!view || view->image.empty()) {
        return NoQuestion(code);
    }
    PageResponse response;
    response.contentType = ImageType(view->image);
    response.body = view->image;
    return response;
}

PageResponse AnswerPage::Post(const PageRequest& request, bool another) {
    if (CrossSite(request)) {
        return Page(403, "拒绝", "<p class=\"note\">跨站提交被拒绝。</p>");
    }
    const std::string code = FormValue(request.body, "code");
    const auto view = desk_.Look(code);
    if (!view) {
        return NoQuestion(code);
    }
    std::chrono::seconds wait{};
    if (!answers_.Take(wait)) {
        return TooMany(wait);
    }
    if (another) {
        if (desk_.AskAnother(code)) {
            desk_.WaitForChange(code, view->generation, kVerdictWait);
        }
        return SeeOther("/answer?code=" + code);
    }
    std::string answer = FormValue(request.body, "answer");
    answer.erase(0, answer.find_first_not_of(" \t"));
    answer.erase(answer.find_last_not_of(" \t") + 1);
    if (answer.size() > kLongestAnswer) {
        PageResponse response = Question(code, "验证码太长");
        response.status = 400;
        return response;
    }
    if (answer.size() < 4 || answer.find_first_of("\r\n") != std::string::npos) {
        PageResponse response = Question(code, "请输入正确的验证码！");
        response.status = 400;
        return response;
    }
    if (desk_.Answer(code, answer) != notify::QuestionDesk::Handed::kTaken) {
        return SeeOther("/answer?code=" + code);
    }
    desk_.WaitForChange(code, view->generation, kVerdictWait);
    if (!desk_.Look(code) && desk_.Spent(code)) {
        return Page(200, "已通过", "<p>验证码正确，帐号已重新登录。</p>");
    }
    return SeeOther("/answer?code=" + code);
}

}  // namespace kelvarin::cli
