#pragma once

#include <memory>
#include <string>
#include <vector>

#include "game/game_sessions.h"
#include "login_service.h"
#include "service.h"

namespace kelvarin::sandbox {

// The platform's application frame: hands a signed-in user the game's open credentials
// (openid, openkey, pfkey) in a script call, after the platform's session and token check.
class AppFrameService : public Service {
public:
    static constexpr const char* kPath = "/cgi-bin/qzapps/appframe.cgi";

    AppFrameService(std::string host, const LoginService& login,
                    std::shared_ptr<GameSessions> sessions);

    std::vector<std::string> Hosts() const override { return {host_}; }
    bool Handle(const Request& request, Response& response) override;

private:
    std::string host_;
    const LoginService& login_;
    std::shared_ptr<GameSessions> sessions_;
};

}  // namespace kelvarin::sandbox
