/*
 * Composes a notice as a mail and sends it through libcurl's SMTP support. Deliver reads the
 * login's password if a user is set, has Message build the complete text, then hands that text to
 * libcurl piece by piece through ReadUpload. While the transfer runs, StopWhenAbandoned lets the
 * caller's flag end it. The message, the recipient list and the upload position live on Deliver's
 * stack, so they must outlast curl_easy_perform.
 */
#include "notify/email_channel.h"

#include <curl/curl.h>

#include <cstring>
#include <ctime>
#include <memory>

#include "base/secret_file.h"
#include "notify/webhook_channel.h"

namespace kelvarin::notify {

namespace {

// Packs three bytes into 24 bits and writes them as four 6-bit letters: "Man" is 0x4D616E, giving
// indexes 19, 22, 5, 46 and so "TWFu". One or two bytes left over are padded with '=': "Ma" gives
// "TWE=" and "M" gives "TQ==".
std::string Base64(const std::string& bytes) {
    static const char* const kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap around for inputs shorter than two
    // bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        const auto n = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += kAlphabet[n & 63];
    }
    if (i < bytes.size()) {
        const bool two = i + 1 < bytes.size();
        const auto n = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (two ? static_cast<unsigned char>(bytes[i + 1]) << 8 : 0);
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += two ? kAlphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// A header's text on one line; outside ASCII as an encoded word.
std::string HeaderText(std::string text) {
    // A CR or LF left in the text would end the header and let the rest be read as further
    // headers.
    for (char& c : text) {
        if (c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    // One byte outside ASCII is enough to encode the whole text: "é" (bytes C3 A9) becomes
    // "=?UTF-8?B?w6k=?=".
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return "=?UTF-8?B?" + Base64(text) + "?=";
        }
    }
    return text;
}

// The fixed +0000 is right only because gmtime_r splits the time in UTC: 0 gives "Thu, 01 Jan 1970
// 00:00:00 +0000".
std::string MailDate(std::int64_t seconds) {
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    ::gmtime_r(&time, &parts);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S +0000", &parts);
    return text;
}

// Where the transfer stands in the message: at counts the bytes already handed over and never
// passes the text's size. The text is borrowed, not owned.
struct Upload {
    const std::string* text;
    std::size_t at = 0;
};

// Copies as much as fits and moves on: 40 bytes with a 16-byte buffer go out as 16, 16 and 8. With
// nothing left it returns 0, which libcurl takes as the end of the data.
std::size_t ReadUpload(char* buffer, std::size_t size, std::size_t count, void* data) {
    auto* upload = static_cast<Upload*>(data);
    const std::size_t left = upload->text->size() - upload->at;
    const std::size_t take = std::min(left, size * count);
    std::memcpy(buffer, upload->text->data() + upload->at, take);
    upload->at += take;
    return take;
}

// A result other than 0 makes libcurl abort the transfer, so Deliver then fails like any other
// broken transfer.
int StopWhenAbandoned(void* data, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::atomic<bool>*>(data)->load() ? 1 : 0;
}

}  // namespace

EmailChannel::EmailChannel(int number, EmailSettings settings, long stallSeconds)
    : name_("email" + std::to_string(number)),
      settings_(std::move(settings)),
      stallSeconds_(stallSeconds) {}

std::string EmailChannel::Describe() const {
    return name_ + " (" + UrlOrigin(settings_.server) + ")";
}

// The headers end at the empty line before the body. Sender, recipients and subject go through
// HeaderText, which keeps each on one line; the one-line notice text serves both as subject and as
// the body's first line.
std::string EmailChannel::Message(const Notice& notice) const {
    std::string to;
    for (const std::string& address : settings_.to) {
        to += (to.empty() ? "" : ", ") + address;
    }
    std::string body = NoticeText(notice) + "\r\n";
    if (!notice.link.empty()) {
        body += "\r\nAnswer it here: " + notice.link + "\r\n";
    }
    body += "\r\nevent: " + std::string(NoticeEventName(notice.event)) +
            "\r\naccount: " + std::to_string(notice.account) +
            "\r\ntime: " + NoticeFields(notice)["time"] + "\r\n";
    return "Date: " + MailDate(notice.time) + "\r\nFrom: " + HeaderText(settings_.from) +
           "\r\nTo: " + HeaderText(to) + "\r\nSubject: " + HeaderText(NoticeText(notice)) +
           "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n"
           "Content-Transfer-Encoding: 8bit\r\n\r\n" +
           body;
}

bool EmailChannel::Deliver(const Notice& notice, const std::atomic<bool>& abandon,
                           std::string& why) {
    // Read anew at each call, so a changed password file takes effect with the next notice.
    // Without a user the file is not touched.
    PasswordFile password;
    if (!settings_.user.empty()) {
        password = ReadSecretFile(settings_.passwordFile, "password file");
        if (password.outcome != PasswordFile::Outcome::kRead) {
            why = password.problem;
            return false;
        }
    }
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), curl_easy_cleanup);
    if (!handle) {
        why = "no SMTP handle";
        return false;
    }
    curl_slist* recipients = nullptr;
    for (const std::string& address : settings_.to) {
        // curl_slist_append copies the string, so the temporary may go; the list itself is not
        // copied by libcurl and must stay alive through the transfer.
        recipients = curl_slist_append(recipients, ("<" + address + ">").c_str());
    }
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> recipientList(recipients,
                                                                              curl_slist_free_all);
    const std::string message = Message(notice);
    const std::string from = "<" + settings_.from + ">";
    Upload upload{&message};
    char error[CURL_ERROR_SIZE] = {};
    CURL* curl = handle.get();
    curl_easy_setopt(curl, CURLOPT_URL, settings_.server.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // An empty proxy string turns proxies off, including those libcurl would take from environment
    // variables.
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    if (settings_.requireTls) {
        curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    }
    if (!settings_.caFile.empty()) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, settings_.caFile.c_str());
    }
    if (!settings_.user.empty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, settings_.user.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.password.c_str());
    }
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipientList.get());
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadUpload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.size()));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, kTimeoutSeconds);
    // Together with the next line: less than 1 byte per second over stallSeconds_ ends the
    // transfer. The response timeout below covers waiting for a server's reply.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, stallSeconds_);
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, stallSeconds_);
    // Keeps libcurl from using signals for its timeouts, which would disturb a program with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, StopWhenAbandoned);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &abandon);
    // libcurl calls the progress function only when NOPROGRESS is 0; without this line the abandon
    // flag would go unnoticed.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    const CURLcode result = curl_easy_perform(curl);
    // Overwrites this copy before the result is looked at, so success and failure both pass here.
    std::fill(password.password.begin(), password.password.end(), '\0');
    if (result == CURLE_OK) {
        return true;
    }
    long reply = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply);
    // The buffer starts empty, so an empty one means libcurl left no detail and its general text
    // for the code is used. A reply of 0 means no server code was received; 535 would add "
    // (server's reply 535)".
    why = error[0] != '\0' ? error : curl_easy_strerror(result);
    if (reply != 0) {
        why += " (server's reply " + std::to_string(reply) + ")";
    }
    return false;
}

}  // namespace kelvarin::notify
