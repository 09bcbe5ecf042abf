#pragma once

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <string>

#include "game/records.h"
#include "transport/api_client.h"

namespace kelvarin {

// The game's API client. Each operation sends one request in the game's fixed form and hands
// the answer back unparsed: `answer` receives the body's bytes exactly as the server sent
// them, up to the first 0 byte (legacy code page for the JSON answers, to be read with
// ParseAnswer; UTF-8 for the test drive's XML). Every operation returns true when the request
// went through and false on a transport failure, leaving `answer` untouched.
//
// "/api/" calls are form POSTs ending with c, client_version and client_token; c is the call
// counter, which every "/api/" call advances, including one that fails. Values that come
// from outside (uids, the client version) are percent-encoded in the body; the ones the game
// hands out are plain tokens and travel unchanged.
class GameApi : public ApiClient {
public:
    using ApiClient::ApiClient;

    // Shown every "/api/" answer before CallApi hands it back. It returns kResend when the
    // answer said the platform session had ended and a new one has been made: the same call
    // then goes out once more, with the new session's client values. kLost makes the call
    // fail as a transport failure would, for an ended session that could not be renewed.
    enum class AnswerVerdict { kKeep, kResend, kLost };
    std::function<AnswerVerdict(const std::string& answer)> sessionGuard;

    // Told of every call to the game's host as it ends, for counting: the answer's bytes, or
    // null when the call failed in transport. An "/api/" answer carries the game's result
    // code; a script's answer is of its own form.
    enum class CallKind { kApi, kScript };
    std::function<void(CallKind kind, const std::string* answer)> callObserver;

    // The common form: body, "&", then the three client parameters.
    bool CallApi(const std::string& body, std::string& answer);

    bool ReportLoadEnd(std::string& answer);
    // The user's own park (uid is then not sent) or a friend's park.
    bool GetScene(const std::string& uid, bool friendScene, std::string& answer);
    bool ShowDailyGuide(std::string& answer);
    bool SignIn(std::string& answer);
    bool ShowCars(const std::string& uid, std::string& answer);
    bool FindReport(std::string& answer);
    // Parks car in place (of the park place.ownerUid); card > 0 is sent as props, otherwise
    // props goes empty.
    bool PlaceCar(std::int32_t card, const Place& place, const Car& car, std::string& answer);
    bool SaveParts(std::int32_t idx, std::string& answer);
    // Tickets the car in a place of the user's own park; half: the half ticket.
    bool TicketCar(const Place& place, bool half, std::string& answer);
    // Reports the car in a place of uid's park.
    bool ReportCar(const Place& place, const std::string& uid, std::string& answer);
    // Uses an anti-ticket card on the own park.
    bool UseProp(std::string& answer);

    // The two CGI scripts carry the platform token instead of the client parameters.
    bool GetVipGift(std::string& answer);
    bool UsePropCgi(std::int32_t color, std::int32_t carno, std::string& answer);

    // The configuration file from the static host (game_config.h); uses a request of its own.
    bool DownloadGameConfig(Json::Value& root);

private:
    // One "/api/" request in the common form, without the session guard.
    bool SendApi(const std::string& body, std::string& answer);
    void Observe(CallKind kind, const std::string* answer) const;
};

}  // namespace kelvarin
