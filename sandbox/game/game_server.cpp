/*
 * Answers the game's web requests by working out which account is asking, handing the action to
 * GameWorld and writing the result in the form that path expects. Handle picks one of four
 * handlers by path. Canvas has to come before a useful API call: it redeems the frame's
 * credentials, enters the world and registers the server time as a client token, which Api then
 * demands along with the login cookie. Gift and TestDrive use the platform session check instead
 * of that token. GameSessions and GameWorld are shared state held here by pointer, and login_ is
 * only a reference, so the login service must outlive the server.
 */
#include "game/game_server.h"

#include <tinyxml2.h>

#include <charconv>
#include <optional>
#include <utility>

#include "game/game_json.h"
#include "game/game_messages.h"
#include "game/platform_session.h"
#include "gbk.h"
#include "http_parse.h"

namespace kelvarin::sandbox {
namespace {

using Params = std::multimap<std::string, std::string>;

// The bodies under these two types must really be GBK bytes: the pages go through Utf8ToGbk, the
// JSON through WriteGameJson with the Legacy form.
constexpr const char* kLegacyHtml = "text/html; charset=gbk";
constexpr const char* kLegacyScript = "application/x-javascript; charset=gbk";

// A parameter that is absent and one that was sent empty both read as an empty text, so callers
// can't tell them apart.
std::string First(const Params& params, const std::string& name) {
    auto it = params.find(name);
    return it == params.end() ? std::string{} : it->second;
}

// Reads a whole text as a number, with no value for anything else. "12" gives 12 and "-3" gives
// -3, while "", " 12", "+12", "12a" and a number too large for T give nothing.
template <typename T>
std::optional<T> Number(const std::string& text) {
    T value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it can't use and still reports success, so the end
    // position has to be compared too; without that "12a" would pass as 12.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

Json::Value Refusal(int code) {
    Json::Value answer(Json::objectValue);
    answer["mc"] = code;
    answer["msg"] = GameMessage(code);
    return answer;
}

// A script callback's name is echoed only when it is a plain dotted name, so that the
// answer can never carry someone else's script.
bool IsPlainCallbackName(const std::string& name) {
    if (name.empty() || name.size() > 64) {
        return false;
    }
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool letter =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '$';
        const bool digit = c >= '0' && c <= '9';
        // Digits and dots are accepted from the second character on. "PARKER.MESSAGE.giftCallback"
        // passes; "1x", ".x" and "a(b" don't.
        if (!letter && !(i > 0 && (digit || c == '.'))) {
            return false;
        }
    }
    return true;
}

// The text is converted to GBK because both the meta tag and the content type announce that
// charset.
std::string ErrorPage() {
    return Utf8ToGbk(
        "<!DOCTYPE html>\n<html><head><meta charset=\"gbk\"><title>Trellvox</title></head>\n"
        "<body><p>请从QQ空间进入应用。</p></body></html>\n");
}

// The page hands the client its uid and server_time. Canvas registers the same number as a token
// of the account, so the time printed here and the one given to AddToken must not drift apart.
std::string CanvasPage(const std::string& uid, int64_t serverTime) {
    return Utf8ToGbk(
        "<!DOCTYPE html>\n<html><head><meta charset=\"gbk\"><title>Trellvox</title>\n"
        "<script type=\"text/javascript\">\n"
        "var app_env = {\n"
        "    uid : \"" +
        uid +
        "\",\n"
        "    client_version : \"" +
        GameServer::kClientVersion +
        "\",\n"
        "    server_time : \"" +
        std::to_string(serverTime) +
        "\",\n"
        "    app_id : \"347\"\n"
        "};\n"
        "</script></head>\n"
        "<body><div id=\"flash_box\">游戏加载中……</div></body></html>\n");
}

}  // namespace

// Rules are tried in order and the last names of the path decide. {"user_info", "name"} is Utf8,
// {"friend", "[]", "name"} is Escaped, a final "msg" is Escaped wherever it stands, and the rest
// is Legacy.
TextForm GameAnswerTextForm(const std::vector<std::string>& path) {
    const size_t n = path.size();
    // A text at the root has no name to judge by, and path[n - 1] below needs at least one
    // element.
    if (n == 0) {
        return TextForm::Legacy;
    }
    // Comes before the friend rule, so a name inside a user_info that itself stands directly under
    // "friend" is still written as UTF-8.
    if (n >= 2 && path[n - 2] == "user_info" && path[n - 1] == "name") {
        return TextForm::Utf8;
    }
    if ((n >= 3 && path[n - 3] == "friend" && path[n - 1] == "name") || path[n - 1] == "msg") {
        return TextForm::Escaped;
    }
    return TextForm::Legacy;
}

GameServer::GameServer(std::string host, const LoginService& login,
                       std::shared_ptr<GameSessions> sessions, std::shared_ptr<GameWorld> world,
                       Log log)
    : host_(std::move(host)),
      login_(login),
      sessions_(std::move(sessions)),
      world_(std::move(world)),
      log_(std::move(log)) {}

// Returns false with the response untouched when the path isn't the game's. The root path counts
// as the game's only if openkey or appcanvas is among the parameters.
bool GameServer::Handle(const Request& request, Response& response) {
    if (request.path == "/api/") {
        Api(request, response);
    } else if (request.path == kGiftPath) {
        Gift(request, response);
    } else if (request.path == kTestDrivePath) {
        TestDrive(request, response);
    } else if (request.path == "/" &&
               (request.params.count("openkey") != 0 || request.params.count("appcanvas") != 0)) {
        Canvas(request, response);
    } else {
        return false;
    }
    return true;
}

void GameServer::Canvas(const Request& request, Response& response) {
    response.contentType = kLegacyHtml;
    // The three credentials must belong to one grant. A failed redemption and an account the world
    // has no uid for end in the same error page, before anything in the world changes.
    const auto uin = sessions_->Redeem(request.Param("openid"), request.Param("openkey"),
                                       request.Param("pfkey"));
    const std::string uid = uin ? world_->UidOfAccount(*uin) : std::string{};
    if (uid.empty()) {
        response.body = ErrorPage();
        return;
    }
    const int64_t now = world_->EnterGame(uid);
    // uin holds a value here, since without one uid would be empty and the method would have
    // returned. The token has to be registered before the page goes out, or the client's first API
    // call could be refused as expired.
    sessions_->AddToken(*uin, now);
    response.body = CanvasPage(uid, now);
    if (log_) {
        log_("game: " + *uin + " opened the game as " + uid);
    }
}

// Query and body parameters are merged into one set, so a client may send a value in either. The
// answer is written in the game's JSON whether it's a refusal or a result.
void GameServer::Api(const Request& request, Response& response) {
    Params params;
    ParseParams(request.query, params);
    ParseParams(request.body, params);

    Json::Value answer;
    const std::string uin = SessionAccount(login_, request);
    const std::string uid = uin.empty() ? std::string{} : world_->UidOfAccount(uin);
    const auto token = Number<int64_t>(First(params, "client_token"));
    // The order decides which refusal the client sees. A token that belongs to another account
    // must be caught by CrossedLogin before the session check, or it would be answered with 101
    // (session expired) instead of 100 (not signed in). A missing or malformed token gets 101.
    if (uid.empty()) {
        answer = Refusal(kMcNotSignedIn);
    } else if (CrossedLogin(request, uin, token)) {
        answer = Refusal(kMcNotSignedIn);
    } else if (!token || !sessions_->HasToken(uin, *token)) {
        answer = Refusal(kMcSessionExpired);
    } else {
        answer = Call(uid, First(params, "method"), params);
    }
    response.contentType = kLegacyHtml;
    response.body = WriteGameJson(answer, GameAnswerTextForm);
}

bool GameServer::CrossedLogin(const Request& request, const std::string& uin,
                              std::optional<int64_t> clientToken) {
    // The game's session is told by the platform token and by the client token its canvas
    // page gave; either one of another account's, with this account's cookies, is a crossing.
    const bool crossed = TokenOfAnotherAccount(login_, request, uin) ||
                         (clientToken && !sessions_->HasToken(uin, *clientToken) &&
                          sessions_->TokenOfAnotherAccount(uin, *clientToken));
    if (crossed) {
        NoteCrossedLogin(uin);
    }
    return crossed;
}

// Shared by the API, the gift and the test drive, so a crossing is counted and logged alike
// wherever it is noticed.
void GameServer::NoteCrossedLogin(const std::string& uin) {
    sessions_->CountCrossedLogin();
    if (log_) {
        log_("game: refused a request with the login of " + uin + " in another account's session");
    }
}

// Runs one API method for an account that Api has already checked. The uid argument is the player
// who acts; the "uid" parameter read through text names whose scene, cars or park is meant and
// comes from the client.
Json::Value GameServer::Call(const std::string& uid, const std::string& method,
                             const Params& params) {
    auto text = [&](const char* name) { return First(params, name); };
    auto integer = [&](const char* name) { return Number<int>(First(params, name)); };

    // Acknowledged with mc 0 alone; the world is not involved.
    if (method == "application.statistics") {
        Json::Value answer(Json::objectValue);
        answer["mc"] = kMcOk;
        return answer;
    }
    if (method == "user.scene") {
        const auto type = integer("type");
        // A missing or malformed type is an empty optional, which equals neither 0 nor 1, and so
        // ends in the bad request below.
        if (type == 0) {
            return world_->OwnScene(uid);
        }
        if (type == 1) {
            return world_->FriendScene(uid, text("uid"));
        }
        return Refusal(kMcBadRequest);
    }
    if (method == "daily_guide.show") {
        return world_->DailyGuide(uid);
    }
    if (method == "daily_guide.sign_in") {
        return world_->SignIn(uid);
    }
    if (method == "car.show") {
        return world_->ShowCars(uid, text("uid"));
    }
    if (method == "friend.find_report") {
        return world_->FindReport(uid);
    }
    if (method == "park.placing") {
        const auto place = integer("place");
        const auto garage = integer("garage_id");
        const std::string props = text("props");
        // No props means card 0, but props that aren't a number are refused: "" gives 0, "5" gives
        // 5, "abc" gives kMcBadRequest.
        const auto card = props.empty() ? std::optional<int>(0) : Number<int>(props);
        if (!place || !garage || !card) {
            return Refusal(kMcBadRequest);
        }
        return world_->PlaceCar(uid, text("uid"), *place, *garage, *card);
    }
    if (method == "almanac.save_parts") {
        const auto idx = integer("idx");
        return idx ? world_->SaveParts(uid, *idx) : Refusal(kMcBadRequest);
    }
    if (method == "friend.stick_bill") {
        const auto type = integer("type");
        const auto place = integer("place");
        // The range test dereferences type only after its presence is known, so the order of the
        // conditions matters. Type 1 becomes true in StickBill and type 0 false.
        if (!type || !place || (*type != 0 && *type != 1)) {
            return Refusal(kMcBadRequest);
        }
        return world_->StickBill(uid, *place, *type == 1);
    }
    if (method == "friend.report") {
        const auto place = integer("place");
        return place ? world_->Report(uid, text("uid"), *place) : Refusal(kMcBadRequest);
    }
    if (method == "props.props_use") {
        const auto prop = integer("prop_id");
        return prop ? world_->UseProp(uid, *prop) : Refusal(kMcBadRequest);
    }
    return Refusal(kMcUnknownMethod);
}

// Answers as a script that calls the callback with the code as a string and an object, for example
// PARKER.MESSAGE.giftCallback("-1",{"msg":"..."}); when nobody is signed in.
void GameServer::Gift(const Request& request, Response& response) {
    const std::string asked = request.Param("callback");
    // A name that fails the check is not refused; the answer goes to the standard callback
    // instead.
    const std::string callback = IsPlainCallbackName(asked) ? asked : kGiftCallback;
    const PlatformIdentity identity = CheckPlatformSession(login_, request);
    if (identity.result == PlatformIdentity::Crossed) {
        NoteCrossedLogin(identity.uin);
    }
    const std::string uid =
        identity.result == PlatformIdentity::Ok ? world_->UidOfAccount(identity.uin) : "";

    Json::Value object(Json::objectValue);
    std::string code;
    if (uid.empty()) {
        code = "-1";
        // Only a bad token gets its own message. A crossed login reads like a missing one, so the
        // client is simply asked to sign in.
        object["msg"] = identity.result == PlatformIdentity::BadToken ? "非法请求" : "请先登录";
    } else {
        const GameWorld::GiftResult gift = world_->VipGift(uid);
        code = std::to_string(gift.code);
        object["daygift"] = gift.granted ? 1 : 0;
        object["gold"] = gift.gold;
        object["msg"] = gift.message;
    }
    response.contentType = kLegacyScript;
    // The code can stand between plain quotes without escaping because it is "-1" or the output of
    // to_string.
    response.body =
        callback + "(\"" + code + "\"," + WriteGameJson(object, GameAnswerTextForm) + ");";
}

// Answers in XML and UTF-8, unlike the other handlers. The parameters come from the body alone, so
// values in the query string have no effect.
void GameServer::TestDrive(const Request& request, Response& response) {
    const PlatformIdentity identity = CheckPlatformSession(login_, request);
    if (identity.result == PlatformIdentity::Crossed) {
        NoteCrossedLogin(identity.uin);
    }
    const std::string uid =
        identity.result == PlatformIdentity::Ok ? world_->UidOfAccount(identity.uin) : "";
    Params params;
    ParseParams(request.body, params);
    // A missing or malformed number becomes 0 here rather than a refusal, so it is left to the
    // world's TestDrive to judge the zeros.
    auto integer = [&](const char* name) { return Number<int>(First(params, name)).value_or(0); };

    GameWorld::TestDriveResult result;
    // The sign-in is checked before the request method, so a GET without a session gets -1 and a
    // GET with one gets 4.
    if (uid.empty()) {
        result = {-1, identity.result == PlatformIdentity::BadToken ? "非法请求" : "请先登录", 0};
    } else if (request.method != "POST") {
        result = {4, "参数错误", 0};
    } else {
        // item and subitem have to agree to name a card: 3 and 3 give card 3, 3 and 4 give 0.
        const int card = integer("item") == integer("subitem") ? integer("item") : 0;
        result = world_->TestDrive(uid, card, integer("color"), integer("carno"));
    }

    tinyxml2::XMLDocument document;
    document.InsertEndChild(document.NewDeclaration("xml version=\"1.0\" encoding=\"utf-8\""));
    tinyxml2::XMLElement* root = document.NewElement("QQHOME");
    root->SetAttribute("code", result.code);
    root->SetAttribute("message", result.message.c_str());
    // The garage id is written for code 0 only; with other codes the attribute is absent.
    if (result.code == 0) {
        root->SetAttribute("garage_id", result.garageId);
    }
    document.InsertEndChild(root);
    tinyxml2::XMLPrinter printer;
    document.Print(&printer);
    response.contentType = "text/xml; charset=utf-8";
    response.body = printer.CStr();
}

}  // namespace kelvarin::sandbox
