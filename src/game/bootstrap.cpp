/*
 * Fetches and takes apart the two pages that come before the game's API calls. GetFrameCredentials
 * sends the session's token and receives openid, openkey and pfkey; GetAppCanvas puts those three
 * into its path and reads uid, client version and server time out of the page's script block. Each
 * of them does only the transport and hands the body, cut at its first zero byte, to a parser that
 * works on plain text, so the parsing can be run without a network. ReportLoadEnd goes through the
 * caller's GameApi instead of a request of its own.
 */
#include "game/bootstrap.h"

#include <random>

#include "base/string_format.h"
#include "game/json_reading.h"
#include "game/legacy_json.h"
#include "transport/encoding.h"
#include "transport/gtk.h"
#include "transport/http_request.h"
#include "transport/services.h"

namespace kelvarin {

namespace {

// A draw of 0..32767, like the platform runtime's generator.
int Draw() {
    // One generator per thread, seeded on that thread's first draw, so threads share no state here
    // and need no lock.
    thread_local std::minstd_rand generator(std::random_device{}());
    return std::uniform_int_distribution<int>(0, 32767)(generator);
}

// Without a zero byte, find gives npos and substr clips that to the whole text.
std::string_view UpToFirstZero(std::string_view bytes) {
    return bytes.substr(0, bytes.find('\0'));
}

}  // namespace

// The token is printed as unsigned, so -1 goes out as 4294967295. The drawn number is set behind
// "0." as bare digits: 5 gives 0.5 and 32767 gives 0.32767.
std::string FrameCredentialsPath(std::int32_t token, int drawn) {
    return StringPrintf("/cgi-bin/qzapps/appframe.cgi?appid=347&qz_ver=6&pf=qzone&g_tk=%u&r=0.%d",
                        static_cast<unsigned>(token), drawn);
}

std::string AppCanvasPath(const std::string& openid, const std::string& openkey,
                          const std::string& pfkey) {
    // The credentials come from the platform's answer: encoded so that none of them can add
    // a parameter or change the path. The tokens the platform hands out are unchanged by it.
    return StringPrintf(
        "/?qz_height=950&openid=%s&openkey=%s&pf=qzone&pfkey=%s&qz_ver=6&appcanvas=1&params=&via="
        "QZ.MYAPP",
        UrlEncodeComponent(openid).c_str(), UrlEncodeComponent(openkey).c_str(),
        UrlEncodeComponent(pfkey).c_str());
}

bool ParseFrameAnswer(std::string_view answer, std::string& openid, std::string& openkey,
                      std::string& pfkey, bool* sessionRefused) {
    // Cleared before any check, so that an unreadable answer is not taken for a refused login.
    if (sessionRefused != nullptr) {
        *sessionRefused = false;
    }
    // Cutting from the first "{" to the last "}" drops whatever wraps the object: cb({"ret":0});
    // leaves {"ret":0}.
    const size_t open = answer.find('{');
    const size_t close = answer.rfind('}');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
        return false;
    }
    Json::Value root;
    if (!ParseLegacyJson(answer.substr(open, close - open + 1), root)) {
        return false;
    }
    if (ReadInt(Member(root, "ret")) != 0) {
        if (sessionRefused != nullptr) {
            *sessionRefused = true;
        }
        return false;
    }
    // The last check before the outputs are written: every false return leaves the three texts as
    // the caller had them.
    const Json::Value& data = Member(root, "data");
    if (!data.isNull() && !data.isObject()) {
        return false;
    }
    openid = ReadText(Member(data, "openid"));
    openkey = ReadText(Member(data, "openkey"));
    pfkey = ReadText(Member(data, "pfkey"));
    return true;
}

bool GetFrameCredentials(const PlatformSession& session, std::string& openid, std::string& openkey,
                         std::string& pfkey, bool* sessionRefused) {
    // Needed here as well, because a failed Get returns before ParseFrameAnswer could clear the
    // flag.
    if (sessionRefused != nullptr) {
        *sessionRefused = false;
    }
    HttpRequest request(session.cookies());
    request.SetServer(session.services().appFrameHost);
    if (!request.Get(FrameCredentialsPath(session.token(), Draw()), "", false)) {
        return false;
    }
    return ParseFrameAnswer(UpToFirstZero(request.bodyView()), openid, openkey, pfkey,
                            sessionRefused);
}

bool QuotedValueAfter(std::string_view text, std::string_view key, std::string& value) {
    const size_t at = text.find(key);
    if (at == std::string_view::npos) {
        return false;
    }
    // A key written as a quoted name ("uid":"...") is closed by its own quote, which is no
    // part of the value; otherwise the value begins at the first quote from the key on.
    size_t from = at;
    const size_t after = at + key.size();
    // In "uid":"77" the search for key uid must start behind the name's closing quote and then
    // finds 77. Started at the key, it would pair that closing quote with the next one and return
    // the colon between them. In uid = "77" no quote surrounds the key, so the search starts at
    // the key itself.
    if (at > 0 && text[at - 1] == '"' && after < text.size() && text[after] == '"') {
        from = after + 1;
    }
    const size_t open = text.find('"', from);
    if (open == std::string_view::npos) {
        return false;
    }
    const size_t close = text.find('"', open + 1);
    if (close == std::string_view::npos) {
        return false;
    }
    value = LegacyToUtf8(text.substr(open + 1, close - open - 1));
    return true;
}

bool ParseCanvasPage(std::string_view page, std::string& uid, std::string& clientVersion,
                     std::int32_t& serverTime) {
    const size_t at = page.find("var app_env");
    if (at == std::string_view::npos || at == 0) {
        return false;
    }
    // The block ends at the first "}" after the marker, not at the matching one, so keys behind a
    // nested object's closing brace lie outside it.
    const size_t open = page.find('{', at);
    const size_t close = page.find('}', at);
    if (open == std::string_view::npos || close == std::string_view::npos) {
        return false;
    }
    // Both braces are looked for from the marker: a "}" before the "{" leaves an empty block.
    const std::string_view block =
        close > open ? page.substr(open, close - open + 1) : std::string_view();
    // QuotedValueAfter does not touch its output when the key is missing, so both texts are
    // emptied first; otherwise values from an earlier call would survive. Its result is ignored
    // because a missing key is no failure here.
    uid.clear();
    clientVersion.clear();
    std::string time;
    QuotedValueAfter(block, "uid", uid);
    QuotedValueAfter(block, "client_version", clientVersion);
    QuotedValueAfter(block, "server_time", time);
    serverTime = DecimalTextToInt(time);
    return true;
}

bool GetAppCanvas(const PlatformSession& session, const std::string& openid,
                  const std::string& openkey, const std::string& pfkey, std::string& uid,
                  std::string& clientVersion, std::int32_t& serverTime) {
    HttpRequest request(session.cookies());
    request.SetServer(session.services().gameApiHost);
    if (!request.Get(AppCanvasPath(openid, openkey, pfkey), "", false)) {
        return false;
    }
    return ParseCanvasPage(UpToFirstZero(request.bodyView()), uid, clientVersion, serverTime);
}

// True means that the call got through CallApi, session guard included; the answer's own content
// is dropped.
bool ReportLoadEnd(GameApi& action) {
    std::string answer;
    return action.ReportLoadEnd(answer);
}

}  // namespace kelvarin
