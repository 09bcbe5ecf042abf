#include "notify/webhook_channel.h"

#include <curl/curl.h>

#include <memory>

#include "base/secret_file.h"
#include "base/version.h"
#include "notify/notice_template.h"

namespace kelvarin::notify {

namespace {

struct Answer {
    std::size_t bytes = 0;
};

std::size_t CountAnswer(char*, std::size_t size, std::size_t count, void* data) {
    auto* answer = static_cast<Answer*>(data);
    answer->bytes += size * count;
    // Anything past the bound ends the exchange; the status has been read by then.
    return answer->bytes > WebhookChannel::kMostAnswerBytes ? 0 : size * count;
}

int StopWhenAbandoned(void* data, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::atomic<bool>*>(data)->load() ? 1 : 0;
}

}  // namespace

std::string UrlOrigin(const std::string& url) {
    const std::size_t scheme = url.find("://");
    if (scheme == std::string::npos) {
        return "(no URL)";
    }
    std::size_t start = scheme + 3;
    const std::size_t end = url.find_first_of("/?#", start);
    std::string authority = url.substr(start, end == std::string::npos ? end : end - start);
    if (const std::size_t at = authority.rfind('@'); at != std::string::npos) {
        authority.erase(0, at + 1);  // a login in the URL is a secret too
    }
    return url.substr(0, scheme + 3) + authority;
}

WebhookChannel::WebhookChannel(int number, WebhookSettings settings)
    : name_("webhook" + std::to_string(number)), settings_(std::move(settings)) {}

std::string WebhookChannel::Describe() const {
    return name_ + " (" + UrlOrigin(settings_.url) + ")";
}

std::string WebhookChannel::Body(const Notice& notice) const {
    if (settings_.bodyTemplate.empty()) {
        return NoticeJson(notice);
    }
    return RenderTemplate(settings_.bodyTemplate, NoticeFields(notice),
                          EscapeFor(settings_.contentType));
}

bool WebhookChannel::Deliver(const Notice& notice, const std::atomic<bool>& abandon,
                             std::string& why) {
    std::string authorization;
    if (!settings_.tokenFile.empty()) {
        PasswordFile token = ReadSecretFile(settings_.tokenFile, "token file");
        if (token.outcome != PasswordFile::Outcome::kRead) {
            why = token.problem;
            return false;
        }
        if (token.password.find_first_of("\r\n") != std::string::npos) {
            why = "the token file holds more than a token";
            return false;
        }
        authorization = "Authorization: Bearer " + token.password;
        std::fill(token.password.begin(), token.password.end(), '\0');
    }
    const std::string body = Body(notice);
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), curl_easy_cleanup);
    if (!handle) {
        why = "no HTTP handle";
        return false;
    }
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, ("Content-Type: " + settings_.contentType).c_str());
    if (!authorization.empty()) {
        headers = curl_slist_append(headers, authorization.c_str());
        std::fill(authorization.begin(), authorization.end(), '\0');
    }
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerList(headers,
                                                                           curl_slist_free_all);
    const std::string agent = std::string("kelvarin/") + KELVARIN_VERSION_TEXT;
    char error[CURL_ERROR_SIZE] = {};
    Answer answer;
    CURL* curl = handle.get();
    curl_easy_setopt(curl, CURLOPT_URL, settings_.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    if (!settings_.useProxy) {
        curl_easy_setopt(curl, CURLOPT_PROXY, "");
    }
    curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headerList.get());
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 5L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, kTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CountAnswer);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, StopWhenAbandoned);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &abandon);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    const CURLcode result = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 200 && status < 300) {
        return true;
    }
    if (status != 0) {
        why = "HTTP status " + std::to_string(status);
    } else {
        why = error[0] != '\0' ? error : curl_easy_strerror(result);
    }
    return false;
}

}  // namespace kelvarin::notify
