// kelvarin-sandbox: every outside service of the program on one loopback port.
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include "faults.h"
#include "game/game_install.h"
#include "game/statistics_server.h"
#include "maker/maker_site.h"
#include "sandbox.h"

namespace {

// The ranges and defaults here are written by hand, while the checks in main and in the Parse
// functions decide. Change both together, as with the 10000 of --accounts, which is
// kMaxFleetAccounts.
constexpr const char* kUsage =
    "Usage: kelvarin-sandbox [OPTION]...\n"
    "\n"
    "A local imitation of every outside service the Kelvarin programs talk to, with demo\n"
    "accounts, for trying the programs and for their tests: the platform's login, the\n"
    "game with a simulated world of players, its static files and the maker's site, all\n"
    "on one port of 127.0.0.1. Clients use it as their HTTP proxy:\n"
    "http_proxy=http://127.0.0.1:P\n"
    "\n"
    "Options:\n"
    "  --port P              listen on 127.0.0.1:P (default 8347; 0 picks a free port)\n"
    "  --seed N              seed of the simulated world and of the faults (default 1)\n"
    "  --players N           players in the simulated world (default 300, or 300 + 100\n"
    "                        per fleet account; at most 100000)\n"
    "  --accounts N          a fleet: N more demo accounts 20001 ... 20000+N (1 to\n"
    "                        10000), password kelvarin-demo, no captcha, each starting\n"
    "                        as 10001\n"
    "  --time-scale N        the world's clock runs N times real time (default 1; above\n"
    "                        0, at most 100000)\n"
    "  --faults KINDS        a share of the game's and the maker's answers fail (never\n"
    "                        the login): comma-separated KIND or KIND=PERCENT (2 when\n"
    "                        not given), KIND one of http500 http404 reset truncate\n"
    "                        notjson mc slow, or all; none for no faults. Example:\n"
    "                        http500=2,reset=1,slow=0.5\n"
    "  --fault-delay S       a slow answer waits S real seconds (default 3)\n"
    "  --stats-port P        serve the statistics as JSON on 127.0.0.1:P (0 picks a free\n"
    "                        port): /stats the followed account's, /stats?uin=UIN any\n"
    "                        demo account's, /stats/all one row per demo account and\n"
    "                        crossedLogins, the requests refused for carrying another\n"
    "                        account's login; POST /sessions/end[?uin=UIN] ends the\n"
    "                        platform sessions at once\n"
    "  --stats-account UIN   the account /stats follows (default 10001)\n"
    "  --session-hours H     a platform login lasts H hours of the world's clock\n"
    "                        (default 24; 0 for ever); then the game refuses it until a\n"
    "                        new login\n"
    "  --captcha-on-relogin  an account that has signed in once must answer a captcha at\n"
    "                        every later login\n"
    "  --offer-update        the maker's site offers the next version: an alert page, a\n"
    "                        download page and a signed demo package, sent slowly enough\n"
    "                        to watch (about eight seconds). The package holds no\n"
    "                        program: once a client has fetched it whole, the site\n"
    "                        offers nothing more, as to a program that was updated\n"
    "  --force-update        the same, as a compulsory update\n"
    "  --quiet               no log lines\n"
    "  --help                print this text and end\n"
    "  --version             print the program's version and end\n"
    "\n"
    "Exit status: 0 after SIGINT or SIGTERM, --help or --version; 1 the port cannot be\n"
    "listened on; 2 bad arguments (an unknown option, or a value out of its range such as\n"
    "--accounts 0); nothing is started then.\n";

// The whole text must be a number that fits T: for "80x" the parse stops at the x and end gives it
// away, and empty text is an error. out may have been written even when the result is false, so
// callers must not use it then.
template <typename T>
bool ParseNumber(std::string_view text, T& out) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc{} && end == text.data() + text.size();
}

// As fast as kelvarin-cli's clock may run: the two must agree, and a faster (or an infinite)
// scale would overflow the world clock's arithmetic.
constexpr double kFastestScale = 100000.0;

bool ParseScale(const std::string& text, double& out) {
    try {
        size_t used = 0;
        out = std::stod(text, &used);
        // std::stod reads "2x" as 2, which the comparison with used catches, and it accepts "inf"
        // and "nan", which isfinite refuses. Text that is no number, or is too large for a double,
        // arrives as an exception.
        return used == text.size() && std::isfinite(out) && out > 0 && out <= kFastestScale;
    } catch (const std::exception&) {
        return false;
    }
}

bool ParseSeconds(const std::string& text, double& out) {
    try {
        size_t used = 0;
        out = std::stod(text, &used);
        // No isfinite is needed here: infinity fails the upper bound, and a comparison with NaN is
        // false.
        return used == text.size() && out >= 0 && out <= 3600;
    } catch (const std::exception&) {
        return false;
    }
}

bool ParseHours(const std::string& text, double& out) {
    try {
        size_t used = 0;
        out = std::stod(text, &used);
        // At most 8760 hours, a year of the world's clock; 0 is allowed and means for ever.
        return used == text.size() && out >= 0 && out <= 24 * 365;
    } catch (const std::exception&) {
        return false;
    }
}

// A thousand clients at once, each with a connection or two open, need more descriptors
// than a session's usual soft limit.
void RaiseOpenFileLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        // A process may raise its soft limit as far as the hard one without special rights. Should
        // the call fail, the program goes on with the limit it had.
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// Returns the exit status for bad arguments, so that main can print and leave in one statement.
int UsageError(const std::string& message) {
    std::cerr << "kelvarin-sandbox: " << message << "; see kelvarin-sandbox --help\n";
    return 2;
}

}  // namespace

// Reads all options before it starts anything, so a bad argument leaves nothing running. Then it
// blocks the signals, installs the game and the maker's site, starts the servers and sleeps until
// a signal tells it to stop them again.
int main(int argc, char** argv) {
    kelvarin::sandbox::SandboxOptions options;
    options.sessionHours = 24;
    // It cannot be 0, which asks for a free port.
    int statsPort = -1;  // no statistics server
    int fleet = 0;
    bool playersGiven = false;
    auto versionDocument = kelvarin::sandbox::VersionDocument::NoUpdate;
    // Options take effect from left to right: --help ends the program where it stands, but a bad
    // option before it is reported first.
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if (option == "--version") {
            std::cout << "kelvarin-sandbox " << KELVARIN_VERSION_TEXT << "\n";
            return 0;
        }
        if (option == "--quiet") {
            options.quiet = true;
            continue;
        }
        if (option == "--offer-update" || option == "--force-update") {
            // Once forced, the update stays forced, so the two options may come in either order.
            if (versionDocument != kelvarin::sandbox::VersionDocument::ForcedUpdate) {
                versionDocument = option == "--force-update"
                                      ? kelvarin::sandbox::VersionDocument::ForcedUpdate
                                      : kelvarin::sandbox::VersionDocument::Update;
            }
            continue;
        }
        if (option == "--captcha-on-relogin") {
            options.captchaOnRelogin = true;
            continue;
        }
        // The options that take a value. A new one needs a place here and a branch below; without
        // the branch its value would fall through to the last else and be read as a fault plan.
        if (option != "--port" && option != "--seed" && option != "--players" &&
            option != "--time-scale" && option != "--faults" && option != "--fault-delay" &&
            option != "--stats-port" && option != "--stats-account" &&
            option != "--session-hours" && option != "--accounts") {
            return UsageError("unknown option " + option);
        }
        if (i + 1 >= argc) {
            return UsageError(option + " needs a value");
        }
        // Moves past the value, so the loop does not take it for an option. Whatever follows is
        // the value, even if it begins with "--".
        const std::string value = argv[++i];
        bool ok = true;
        if (option == "--port") {
            // The range is tested only after a successful parse, as out is not meaningful
            // otherwise.
            ok = ParseNumber(value, options.port) && options.port >= 0 && options.port <= 65535;
        } else if (option == "--seed") {
            ok = ParseNumber(value, options.seed);
        } else if (option == "--players") {
            ok = ParseNumber(value, options.players) && options.players > 0 &&
                 options.players <= kelvarin::sandbox::kMaxPlayers;
            playersGiven = true;
        } else if (option == "--accounts") {
            // As 0 is refused here, fleet > 0 further down means that --accounts was given.
            ok = ParseNumber(value, fleet) && fleet > 0 &&
                 fleet <= kelvarin::sandbox::kMaxFleetAccounts;
        } else if (option == "--time-scale") {
            ok = ParseScale(value, options.timeScale);
        } else if (option == "--fault-delay") {
            ok = ParseSeconds(value, options.faultSeconds);
        } else if (option == "--stats-port") {
            ok = ParseNumber(value, statsPort) && statsPort >= 0 && statsPort <= 65535;
        } else if (option == "--session-hours") {
            ok = ParseHours(value, options.sessionHours);
        } else if (option == "--stats-account") {
            options.statsAccount = value;
            ok = !value.empty();
        } else {
            std::string why;
            // Parsed here only to report a mistake before anything starts; what is handed on is
            // the text itself.
            if (!kelvarin::sandbox::ParseFaultPlan(value, &why)) {
                return UsageError("bad value for --faults: " + why);
            }
            options.faults = value;
        }
        if (!ok) {
            return UsageError("bad value for " + option + ": " + value);
        }
    }

    // Done after the loop, so that --players counts whether it stands before or after --accounts.
    if (fleet > 0) {
        for (auto& account : kelvarin::sandbox::FleetAccounts(fleet)) {
            options.accounts.push_back(std::move(account));
        }
        // A world as roomy for each of them as the default one is for 10001.
        if (!playersGiven) {
            // A fleet of 10 gives 1300 players; a large one is held at kMaxPlayers. Even the
            // largest fleet gives only 1000300 before that, well within an int.
            options.players = std::min(kelvarin::sandbox::kMaxPlayers, 300 + 100 * fleet);
        }
        // Adds one worker for each fleet account to the number the limits already allow.
        options.connectionLimits.maxWorkers += static_cast<size_t>(fleet);
    }
    // Has to come before the servers start, as their connections are what needs the descriptors.
    RaiseOpenFileLimit();

    // The signals are taken by this thread alone: the server's threads inherit the mask.
    sigset_t signals;
    // This must come before Sandbox and the other objects that may start threads, since a thread
    // takes the mask its creator has at that moment. A signal that arrives during the start stays
    // pending, and the sigwait at the end receives it at once.
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    kelvarin::sandbox::Sandbox sandbox(options);
    const kelvarin::sandbox::GameInstallation game = kelvarin::sandbox::InstallGame(sandbox);
    // After the game: the maker's site also answers "/" on a loopback address.
    auto makerSite = std::make_unique<kelvarin::sandbox::MakerSite>();
    // Read now because the site is handed over to the sandbox below; after that move makerSite is
    // null, so its settings have to be made before it as well.
    const std::string updateKey = makerSite->publicKey();
    makerSite->SetVersionDocument(versionDocument);
    if (versionDocument != kelvarin::sandbox::VersionDocument::NoUpdate) {
        // About eight seconds for the demo package: time to watch the download window.
        makerSite->SetPackagePace(1024, std::chrono::milliseconds{100});
        // The package holds no program: the restarted program is the old one, which would
        // be offered the same version again and again.
        makerSite->SetOfferEndsOnceFetched(true);
    }
    sandbox.AddService(std::move(makerSite));
    // The services are added before this call, so the first client already finds all of them.
    if (!sandbox.Start()) {
        std::cerr << "kelvarin-sandbox: cannot listen on 127.0.0.1:" << options.port << "\n";
        return 1;
    }
    // The port is asked of the sandbox because options.port may be 0. std::endl flushes, so a
    // program reading this through a pipe sees the port without delay.
    std::cout << "kelvarin-sandbox listening on 127.0.0.1:" << sandbox.port() << std::endl;
    // Built even without --stats-port, but started only with it. It is declared after sandbox and
    // so destroyed before it, which its callback needs, as that holds a reference to sandbox.
    kelvarin::sandbox::StatisticsServer statsServer(
        game.statistics,
        [&sandbox](const std::string& uin) { return sandbox.login().EndSessions(uin); },
        game.followed, [sessions = game.sessions] { return sessions->crossedLogins(); });
    if (statsPort >= 0) {
        if (!statsServer.Start(statsPort)) {
            std::cerr << "kelvarin-sandbox: cannot listen on 127.0.0.1:" << statsPort << "\n";
            // The sandbox is already serving at this point, so it is stopped before the program
            // leaves with an error.
            sandbox.Stop();
            return 1;
        }
        std::cout << "statistics on 127.0.0.1:" << statsServer.port() << std::endl;
    }
    // The lines naming the listening addresses come before this test and are printed with --quiet
    // too, so a script can still read a port that was picked for it.
    if (!options.quiet) {
        for (const auto& account : options.accounts) {
            // Fleet accounts are summed up in one line below, as there can be 10000 of them.
            if (!account.fleet) {
                std::cout << "demo account " << account.uin << " / " << account.password
                          << (account.captcha ? " (captcha)" : " (no captcha)") << std::endl;
            }
        }
        if (fleet > 0) {
            // The last number is included, hence the - 1: a fleet of 3 is shown as 20001 ...
            // 20003.
            std::cout << "demo accounts " << kelvarin::sandbox::kFirstFleetAccount << " ... "
                      << kelvarin::sandbox::kFirstFleetAccount + fleet - 1
                      << " / kelvarin-demo (no captcha)" << std::endl;
        }
        std::cout << "update packages are signed with KELVARIN_UPDATE_PUBLIC_KEY=" << updateKey
                  << std::endl;
    }

    int received = 0;
    // Sleeps until SIGINT or SIGTERM comes; sigwait needs both blocked, as was done above. Which
    // of them came makes no difference.
    sigwait(&signals, &received);
    // Stopped first, because its requests call into the sandbox. This runs even when the
    // statistics server was never started.
    statsServer.Stop();
    sandbox.Stop();
    if (!options.quiet) {
        std::cout << "kelvarin-sandbox stopped" << std::endl;
    }
    return 0;
}
