#pragma once

#include <map>
#include <memory>
#include <string>

#include "game/game_sessions.h"
#include "game/game_statistics.h"
#include "game/game_world.h"
#include "game/world_clock.h"
#include "sandbox.h"

namespace kelvarin::sandbox {

// The hosts the game's services answer for (each may also be reached on the loopback
// address, where requests are told apart by their paths).
struct GameHosts {
    std::string appFrame = "appframe.qzone.qq.com";
    std::string gameApi = "trellvox.qzone.qq.com";
    std::string staticContent = "trellvox.static.qq.com";
};

struct GameInstallation {
    std::shared_ptr<GameWorld> world;
    std::shared_ptr<GameSessions> sessions;
    // Follows the options' statsAccount; counts its requests to the game's services.
    std::shared_ptr<GameStatistics> statistics;
    // Every followed account's, by account number: each demo account's and statsAccount's.
    std::map<std::string, std::shared_ptr<GameStatistics>> followed;
};

// Adds the application frame, the game server and the static host to the sandbox, over one
// world made from the sandbox's options (seed, players, time scale, demo accounts). Without a
// clock the world runs on real time times the options' time scale. Add these before any
// other service that answers "/" on the loopback address.
GameInstallation InstallGame(Sandbox& sandbox, std::shared_ptr<WorldClock> clock = nullptr,
                             GameHosts hosts = {}, WorldRules rules = {});

// The name a request to the game's services is counted under: the API's method ("other" for
// one the game does not have), "appframe", "canvas", "config", "vipgift" or "testdrive"; ""
// for a request that is not the game's.
std::string GameCallName(const GameHosts& hosts, const Request& request);

}  // namespace kelvarin::sandbox
