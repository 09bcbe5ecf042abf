/*
 * Sends the game's requests and returns the raw answers by two routes. The "/api/" operations
 * build a short body for CallApi, which has SendApi add the client parameters and then asks
 * sessionGuard about the answer. The two script operations use RequestWithToken and do not consult
 * the guard. Both routes share one request object and tell callObserver how the call ended.
 */
#include "game/game_api.h"

#include <cstring>

#include "base/string_format.h"
#include "game/game_config.h"
#include "transport/encoding.h"
#include "transport/services.h"

namespace kelvarin {

namespace {

// The answer's bytes as the text-mode reader would see them: up to the first 0 byte.
std::string AnswerBytes(const HttpRequest& request) {
    // The view points into the request, which the next call reuses, so the bytes are copied out.
    const std::string_view body = request.bodyView();
    return std::string(body.substr(0, body.find('\0')));
}

}  // namespace

bool GameApi::CallApi(const std::string& body, std::string& answer) {
    if (!SendApi(body, answer)) {
        return false;
    }
    // Without a guard, any answer that arrived counts as success, whatever result code it carries.
    if (!sessionGuard) {
        return true;
    }
    switch (sessionGuard(answer)) {
        case AnswerVerdict::kKeep:
            return true;
        case AnswerVerdict::kResend:
            // The body holds no client parameters, so sending it again picks up the renewed ones
            // and a new number: after c=7 the repeat goes out as c=8, if the guard made no calls
            // itself. The second answer is not shown to the guard, which limits this to one
            // repeat.
            return SendApi(body, answer);
        case AnswerVerdict::kLost:
            break;
    }
    return false;
}

bool GameApi::SendApi(const std::string& body, std::string& answer) {
    request.SetServer(session.services().gameApiHost);
    std::string form = body;
    if (!form.empty()) {
        form += '&';
    }
    // Sends the counter's value from before the step below. That step is done in unsigned
    // arithmetic because signed overflow is undefined; after 2147483647 the counter goes on at
    // -2147483648.
    form += StringPrintf("c=%d&client_version=%s&client_token=%d", callCount,
                         UrlEncodeComponent(clientVersion).c_str(), clientToken);
    // The number is used up before sending, so a failed call also takes one.
    callCount = static_cast<std::int32_t>(static_cast<std::uint32_t>(callCount) + 1u);
    if (!request.Post("/api/", form, "", true)) {
        Observe(CallKind::kApi, nullptr);
        return false;
    }
    answer = AnswerBytes(request);
    Observe(CallKind::kApi, &answer);
    return true;
}

// SendApi reports here, not CallApi, so a call that is sent again is observed twice.
void GameApi::Observe(CallKind kind, const std::string* answer) const {
    if (callObserver) {
        callObserver(kind, answer);
    }
}

bool GameApi::ReportLoadEnd(std::string& answer) {
    return CallApi("method=application.statistics&action=load_flash_end", answer);
}

bool GameApi::GetScene(const std::string& uid, bool friendScene, std::string& answer) {
    if (!friendScene) {
        return CallApi("type=0&method=user.scene", answer);
    }
    return CallApi(StringPrintf("type=1&uid=%s&method=user.scene", UrlEncodeComponent(uid).c_str()),
                   answer);
}

bool GameApi::ShowDailyGuide(std::string& answer) {
    return CallApi("method=daily_guide.show", answer);
}

bool GameApi::SignIn(std::string& answer) {
    return CallApi("method=daily_guide.sign_in", answer);
}

bool GameApi::ShowCars(const std::string& uid, std::string& answer) {
    return CallApi(StringPrintf("uid=%s&method=car.show", UrlEncodeComponent(uid).c_str()), answer);
}

bool GameApi::FindReport(std::string& answer) {
    return CallApi("method=friend.find_report", answer);
}

bool GameApi::PlaceCar(std::int32_t card, const Place& place, const Car& car, std::string& answer) {
    // Kept as text because "no card" has to go out as an empty "props=" and not as "props=0".
    const std::string props = card > 0 ? IntegerToText(card) : std::string();
    // The doubled percent signs come out of the formatter as %2E and %5F, the encoded "." and "_",
    // so the server decodes park.placing and garage_id.
    return CallApi(StringPrintf("props=%s&method=park%%2Eplacing&place=%d&garage%%5Fid=%d&uid=%s",
                                props.c_str(), place.place, car.garageId,
                                UrlEncodeComponent(place.ownerUid).c_str()),
                   answer);
}

bool GameApi::SaveParts(std::int32_t idx, std::string& answer) {
    return CallApi(StringPrintf("idx=%d&method=almanac.save_parts", idx), answer);
}

bool GameApi::TicketCar(const Place& place, bool half, std::string& answer) {
    return CallApi(
        StringPrintf("type=%d&place=%d&method=friend.stick_bill", half ? 1 : 0, place.place),
        answer);
}

bool GameApi::ReportCar(const Place& place, const std::string& uid, std::string& answer) {
    return CallApi(StringPrintf("place=%d&method=friend.report&uid=%s", place.place,
                                UrlEncodeComponent(uid).c_str()),
                   answer);
}

bool GameApi::UseProp(std::string& answer) {
    return CallApi(StringPrintf("prop_id=%d&method=props.props_use", kAntiTicketCard), answer);
}

bool GameApi::GetVipGift(std::string& answer) {
    std::string text;
    if (!RequestWithToken(*this, session.services().gameApiHost,
                          "/cgi-bin/parker_user_vipgift?action=1&output=1&callback=PARKER.MESSAGE."
                          "giftCallback",
                          "", text, false, "")) {
        Observe(CallKind::kScript, nullptr);
        return false;
    }
    // The answer is taken from the request's raw body, which keeps the bytes as they were sent;
    // what the helper put into text is dropped.
    answer = AnswerBytes(request);
    Observe(CallKind::kScript, &answer);
    return true;
}

bool GameApi::UsePropCgi(std::int32_t color, std::int32_t carno, std::string& answer) {
    std::string text;
    if (!RequestWithToken(
            *this, session.services().gameApiHost, "/cgi-bin/parker_props_use", "", text, true,
            StringPrintf("item=50&subitem=50&subtype=2&uid=50&color=%d&carno=%d", color, carno))) {
        Observe(CallKind::kScript, nullptr);
        return false;
    }
    answer = AnswerBytes(request);
    Observe(CallKind::kScript, &answer);
    return true;
}

bool GameApi::DownloadGameConfig(Json::Value& root) {
    // The qualified name is needed: inside the class, the plain name finds this member function
    // and hides the free one.
    return ::kelvarin::DownloadGameConfig(session, root);
}

}  // namespace kelvarin
