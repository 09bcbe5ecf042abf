#include "game/game_install.h"

#include <utility>

#include "game/app_frame_service.h"
#include "game/game_server.h"
#include "game/static_files_service.h"

namespace kelvarin::sandbox {

GameInstallation InstallGame(Sandbox& sandbox, std::shared_ptr<WorldClock> clock, GameHosts hosts,
                             WorldRules rules) {
    const SandboxOptions& options = sandbox.options();
    if (!clock) {
        clock = std::make_shared<ScaledClock>(options.timeScale);
    }
    WorldSettings settings;
    settings.seed = options.seed;
    settings.players = options.players;
    settings.accounts = options.accounts;
    settings.rules = rules;

    GameInstallation installation;
    installation.world = std::make_shared<GameWorld>(std::move(settings), std::move(clock));
    installation.sessions = std::make_shared<GameSessions>();
    const LoginService& login = sandbox.login();
    sandbox.AddService(
        std::make_unique<AppFrameService>(hosts.appFrame, login, installation.sessions));
    sandbox.AddService(std::make_unique<GameServer>(
        hosts.gameApi, login, installation.sessions, installation.world,
        [&sandbox](const std::string& line) { sandbox.Log(line); }));
    sandbox.AddService(std::make_unique<StaticFilesService>(hosts.staticContent));
    return installation;
}

}  // namespace kelvarin::sandbox
