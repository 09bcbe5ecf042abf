/*
 * Wires the game into the sandbox and names its requests for counting. InstallGame builds one
 * clock, the statistics of the followed accounts, the world and the sessions, then registers three
 * services over them. An observer passes answered requests through GameCallName and books them on
 * the account their session belongs to. The same clock drives world, statistics and login
 * sessions, so they agree on the time.
 */
#include "game/game_install.h"

#include <algorithm>
#include <utility>

#include "game/app_frame_service.h"
#include "game/game_config_file.h"
#include "game/game_server.h"
#include "game/platform_session.h"
#include "game/static_files_service.h"
#include "http_parse.h"

namespace kelvarin::sandbox {
namespace {

const char* const kApiMethods[] = {
    "application.statistics", "user.scene",         "daily_guide.show",
    "daily_guide.sign_in",    "car.show",           "friend.find_report",
    "park.placing",           "almanac.save_parts", "friend.stick_bill",
    "friend.report",          "props.props_use",
};

std::string ApiMethod(const Request& request) {
    // The game reads the method from the query or the form body, whichever names it.
    std::multimap<std::string, std::string> params;
    ParseParams(request.query, params);
    ParseParams(request.body, params);
    auto it = params.find("method");
    const std::string method = it == params.end() ? std::string{} : it->second;
    // Folding unlisted methods into "other" keeps the set of counted names fixed, whatever a
    // client sends: "car.show" stays, "car.fly" becomes "other".
    const bool known =
        std::find(std::begin(kApiMethods), std::end(kApiMethods), method) != std::end(kApiMethods);
    return known ? method : "other";
}

}  // namespace

std::string GameCallName(const GameHosts& hosts, const Request& request) {
    // With no host, or a loopback one, the host says nothing about the service, so the path alone
    // decides.
    const bool anyHost = request.host.empty() || IsLoopbackHost(request.host);
    auto on = [&](const std::string& host) { return anyHost || request.host == host; };
    const std::string& path = request.path;
    if (on(hosts.appFrame) && path == AppFrameService::kPath) {
        return "appframe";
    }
    if (on(hosts.staticContent) && path == kGameConfigPath) {
        return "config";
    }
    if (!on(hosts.gameApi)) {
        return {};
    }
    if (path == "/api/") {
        return ApiMethod(request);
    }
    if (path == GameServer::kGiftPath) {
        return "vipgift";
    }
    if (path == GameServer::kTestDrivePath) {
        return "testdrive";
    }
    // "/" is too common a path to claim by itself; one of the game's own parameters must be
    // present, otherwise the request is not counted.
    if (path == "/" &&
        (request.params.count("openkey") != 0 || request.params.count("appcanvas") != 0)) {
        return "canvas";
    }
    return {};
}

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
    installation.statistics = std::make_shared<GameStatistics>(options.statsAccount, rules, clock);
    // Entered before the demo accounts, so that if statsAccount is also a demo account, the loop
    // below finds it and both share one object.
    installation.followed[options.statsAccount] = installation.statistics;
    for (const DemoAccount& account : options.accounts) {
        // Indexing adds a null pointer for a new account. Only that case is filled, so an account
        // listed twice keeps its first statistics.
        auto& followed = installation.followed[account.uin];
        if (!followed) {
            followed = std::make_shared<GameStatistics>(account.uin, rules, clock);
        }
    }
    std::vector<std::shared_ptr<GameStatistics>> statistics;
    for (const auto& [uin, followed] : installation.followed) {
        statistics.push_back(followed);
    }
    // World and statistics refer to each other, so this takes two steps: the world is made with
    // the finished list, then handed to each of its members.
    installation.world = std::make_shared<GameWorld>(std::move(settings), clock, statistics);
    for (const auto& followed : statistics) {
        followed->AttachWorld(installation.world);
    }
    installation.sessions = std::make_shared<GameSessions>();
    LoginService& login = sandbox.login();
    // Sessions are timed by the world's clock, so with a faster time scale they age as fast as the
    // game does.
    login.SetSessionClock([clock] { return clock->Now(); });
    sandbox.AddService(
        std::make_unique<AppFrameService>(hosts.appFrame, login, installation.sessions));
    sandbox.AddService(std::make_unique<GameServer>(
        hosts.gameApi, login, installation.sessions, installation.world,
        [&sandbox](const std::string& line) { sandbox.Log(line); }));
    sandbox.AddService(std::make_unique<StaticFilesService>(hosts.staticContent));

    // Requests are a followed account's when its session says so; one without a session
    // (the static file may come without cookies) is counted as statsAccount's, as it is no
    // one else's.
    sandbox.AddAnswerObserver(
        [&login, hosts, statistics = installation.statistics, followed = installation.followed](
            const Request& request, std::optional<FaultKind> fault) {
            const std::string name = GameCallName(hosts, request);
            if (name.empty()) {
                return;
            }
            const std::string account = SessionAccount(login, request);
            if (account.empty()) {
                statistics->Call(name, fault);
                return;
            }
            auto it = followed.find(account);
            // A signed-in account that nobody follows is left uncounted; it must not fall back to
            // statsAccount, whose figures it would distort.
            if (it != followed.end()) {
                it->second->Call(name, fault);
            }
        });
    return installation;
}

}  // namespace kelvarin::sandbox
