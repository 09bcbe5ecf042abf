/*
 * Answers one path with a script call that carries either fresh game credentials or a refusal
 * code. Handle checks the platform session first, then the token, then the application number, and
 * asks the shared GameSessions for a grant only when all three pass. Refusals and grants leave
 * through the same Answer, so both have the same wrapper and encoding.
 */
#include "game/app_frame_service.h"

#include <json/value.h>

#include <utility>

#include "game/game_json.h"
#include "game/platform_session.h"

namespace kelvarin::sandbox {
namespace {

void Answer(Response& response, const Json::Value& object) {
    // The declared charset must match the Legacy text form chosen below, which writes strings as
    // GBK.
    response.contentType = "application/x-javascript; charset=gbk";
    response.body =
        "_Callback(" +
        WriteGameJson(object, [](const std::vector<std::string>&) { return TextForm::Legacy; }) +
        ");";
}

void Refuse(Response& response, int ret, const char* message) {
    Json::Value object(Json::objectValue);
    object["ret"] = ret;
    object["msg"] = message;
    Answer(response, object);
}

}  // namespace

AppFrameService::AppFrameService(std::string host, const LoginService& login,
                                 std::shared_ptr<GameSessions> sessions)
    : host_(std::move(host)), login_(login), sessions_(std::move(sessions)) {}

bool AppFrameService::Handle(const Request& request, Response& response) {
    if (request.path != kPath) {
        return false;
    }
    const PlatformIdentity identity = CheckPlatformSession(login_, request);
    // A crossed login is counted before it is answered like a missing one, so the client cannot
    // tell the two apart.
    if (identity.result == PlatformIdentity::Crossed) {
        sessions_->CountCrossedLogin();
    }
    if (identity.result == PlatformIdentity::NotSignedIn ||
        identity.result == PlatformIdentity::Crossed) {
        Refuse(response, -1, "请先登录");
        return true;
    }
    if (identity.result == PlatformIdentity::BadToken) {
        Refuse(response, -2, "非法请求");
        return true;
    }
    // Compared as text, so "0347" or a missing parameter is refused too.
    if (request.Param("appid") != "347") {
        Refuse(response, -3, "应用不存在");
        return true;
    }
    const GameSessions::Grant grant = sessions_->Issue(identity.uin);
    Json::Value object(Json::objectValue);
    object["ret"] = 0;
    Json::Value& data = object["data"];
    data["appid"] = 347;
    data["openid"] = grant.openid;
    data["openkey"] = grant.openkey;
    data["pfkey"] = grant.pfkey;
    Answer(response, object);
    return true;
}

}  // namespace kelvarin::sandbox
