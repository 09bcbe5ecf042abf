#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/game_json.h"
#include "game/game_sessions.h"
#include "game/game_world.h"
#include "login_service.h"
#include "service.h"

namespace kelvarin::sandbox {

// The game's own web server: the canvas page, the JSON API at "/api/" and the two CGI
// scripts (the red-diamond gift and the test drive). Answers are in the game's conventions:
// legacy code page, some texts as \u escapes, car owners' names in parks as UTF-8. A request
// with one account's login cookie made in another account's session is answered as one that
// is not signed in, and counted (GameSessions::crossedLogins).
class GameServer : public Service {
public:
    static constexpr const char* kClientVersion = "1.1.57";
    static constexpr const char* kGiftPath = "/cgi-bin/parker_user_vipgift";
    static constexpr const char* kTestDrivePath = "/cgi-bin/parker_props_use";
    static constexpr const char* kGiftCallback = "PARKER.MESSAGE.giftCallback";

    using Log = std::function<void(const std::string&)>;

    GameServer(std::string host, const LoginService& login, std::shared_ptr<GameSessions> sessions,
               std::shared_ptr<GameWorld> world, Log log);

    std::vector<std::string> Hosts() const override { return {host_}; }
    bool Handle(const Request& request, Response& response) override;

private:
    void Canvas(const Request& request, Response& response);
    void Api(const Request& request, Response& response);
    // Whether an API request with uin's login cookie was made in another account's session
    // (its g_tk or its client token that account's); counts and logs it when it was.
    bool CrossedLogin(const Request& request, const std::string& uin,
                      std::optional<int64_t> clientToken);
    void NoteCrossedLogin(const std::string& uin);
    Json::Value Call(const std::string& uid, const std::string& method,
                     const std::multimap<std::string, std::string>& params);
    void Gift(const Request& request, Response& response);
    void TestDrive(const Request& request, Response& response);

    std::string host_;
    const LoginService& login_;
    std::shared_ptr<GameSessions> sessions_;
    std::shared_ptr<GameWorld> world_;
    Log log_;
};

// How the game writes the texts of its API answers.
TextForm GameAnswerTextForm(const std::vector<std::string>& path);

}  // namespace kelvarin::sandbox
