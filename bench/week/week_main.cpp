// kelvarin-week: the engine plays simulated days against the in-process sandbox, in an easy
// world, a crowded one, a crowded one with faults, and that one again with a platform login
// that lasts a day; it prints the figures of each.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "faults.h"
#include "play_run.h"
#include "week_figures.h"

namespace kelvarin::week {
namespace {

// The exit statuses rise with severity, because main keeps the largest one over all worlds.
constexpr int kMet = 0;
constexpr int kMissed = 1;
constexpr int kFailed = 2;

// The defaults for days, faults and slowSeconds are repeated as text in Usage, so a change here
// needs one there.
struct Options {
    std::vector<World> worlds = {World::kEasy, World::kCrowded, World::kFaults, World::kSessions};
    double days = 7;
    std::uint64_t seed = 7;
    std::string faults = "all=1";
    double slowSeconds = 0.05;
    std::string logFile;
};

void Usage(std::ostream& out) {
    out << "usage: kelvarin-week [--world easy|crowded|faults|sessions|all] [--days N]\n"
           "                     [--seed N]\n"
           "                     [--faults PLAN] [--fault-delay SECONDS] [--log FILE]\n"
           "Plays N simulated days (default 7) in each world and prints its figures.\n"
           "  --faults PLAN          the faults and sessions worlds' plan (default all=1)\n"
           "  (sessions: crowded with faults, and the platform's login lasts 24 hours)\n"
           "  --fault-delay SECONDS  real seconds a slow answer waits (default 0.05)\n"
           "  --log FILE             the engine's log lines, with game times (one world only)\n"
           "Exit status: 0 every target met, 1 a target missed, 2 a run failed or bad usage.\n";
}

// Returns nothing after printing the reason for a refusal, and main then adds the usage. A
// repeated option overrides its earlier value.
std::optional<Options> ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--help" || name == "-h") {
            Usage(std::cout);
            std::exit(0);
        }
        // Every option past this point takes a value, so one in last place stops here before its
        // name is looked at.
        if (i + 1 >= argc) {
            std::cerr << "kelvarin-week: " << name << " needs a value\n";
            return std::nullopt;
        }
        // Moves i past the value, so that the loop does not read it as an option.
        const std::string value = argv[++i];
        char* end = nullptr;
        if (name == "--world") {
            if (value == "all") {
                options.worlds = {World::kEasy, World::kCrowded, World::kFaults, World::kSessions};
            } else if (const auto world = WorldByName(value)) {
                options.worlds = {*world};
            } else {
                std::cerr << "kelvarin-week: unknown world " << value << "\n";
                return std::nullopt;
            }
        } else if (name == "--days") {
            options.days = std::strtod(value.c_str(), &end);
            // strtod leaves end at the first character it could not use, so "3x" is refused. An
            // empty value gives 0 and fails the range check, and the negated comparison also
            // refuses NaN, which a plain days <= 0 would let through.
            if (*end != '\0' || !(options.days > 0) || options.days > 366) {
                std::cerr
                    << "kelvarin-week: --days wants a number of days above 0 and at most 366\n";
                return std::nullopt;
            }
        } else if (name == "--seed") {
            options.seed = std::strtoull(value.c_str(), &end, 10);
            // An empty value needs its own test: strtoull would give 0 with end already at the
            // terminator.
            if (*end != '\0' || value.empty()) {
                std::cerr << "kelvarin-week: --seed wants a whole number\n";
                return std::nullopt;
            }
        } else if (name == "--faults") {
            std::string error;
            // The plan is parsed here only to report a mistake early; the text itself is what the
            // run receives.
            if (!sandbox::ParseFaultPlan(value, &error)) {
                std::cerr << "kelvarin-week: " << error << "\n";
                return std::nullopt;
            }
            options.faults = value;
        } else if (name == "--fault-delay") {
            options.slowSeconds = std::strtod(value.c_str(), &end);
            if (*end != '\0' || !(options.slowSeconds >= 0) || options.slowSeconds > 60) {
                std::cerr << "kelvarin-week: --fault-delay wants seconds from 0 to 60\n";
                return std::nullopt;
            }
        } else if (name == "--log") {
            options.logFile = value;
        } else {
            std::cerr << "kelvarin-week: unknown option " << name << "\n";
            return std::nullopt;
        }
    }
    // Each world opens the log anew and truncates it, so with several worlds a later one would
    // erase the lines of the one before.
    if (!options.logFile.empty() && options.worlds.size() != 1) {
        std::cerr << "kelvarin-week: --log needs one --world\n";
        return std::nullopt;
    }
    return options;
}

// Sets up one world, plays it and prints its table. The log is attached before the run starts, and
// the figures are read once it has ended. The result is one of the three exit statuses.
int RunWorld(const Options& options, World world) {
    PlayOptions play;
    play.world = world;
    play.seed = options.seed;
    play.faults = options.faults;
    play.slowSeconds = options.slowSeconds;
    PlayRun run(play);
    if (!run.ready()) {
        std::cerr << "kelvarin-week: " << WorldName(world) << ": " << run.error() << "\n";
        return kFailed;
    }
    std::ofstream log;
    if (!options.logFile.empty()) {
        log.open(options.logFile);
        if (!log) {
            std::cerr << "kelvarin-week: cannot write " << options.logFile << "\n";
            return kFailed;
        }
        // The stamp reads the run's clock at each line, so it captures the run by reference. An
        // elapsed 3600 prints as 3600.0, right-aligned to ten columns.
        run.view().WriteTo(&log, [&run] {
            char stamp[32];
            std::snprintf(stamp, sizeof stamp, "%10.1f", run.clock().Elapsed());
            return std::string(stamp);
        });
    }
    if (log.is_open()) {
        // Losses are watched only when there is a log to hold them. Each goes through Note, so the
        // view's count of log lines stays that of the engine alone.
        run.WatchMoveLosses([&run](const sandbox::GameStatistics::MoveLoss& loss) {
            char line[160];
            std::snprintf(
                line, sizeof line,
                "parking of car %d lost %lld s (idle %lld s, unpaid part minute %lld s%s)",
                loss.garageId, static_cast<long long>(loss.lostSeconds()),
                static_cast<long long>(loss.idleSeconds),
                static_cast<long long>(loss.roundingSeconds),
                loss.sentHome   ? ", sent home before"
                : loss.afterCap ? ", after the cap"
                                : ", moved before the cap");
            run.view().Note(line);
        });
    }
    // Made after the setup and the log, so that the wall and CPU seconds leave out the making of
    // the run.
    const CostMeter meter;
    // Run takes seconds: the default 7 days become 604800.
    run.Run(options.days * 86400);
    const Json::Value statistics = run.Statistics();
    if (log.is_open()) {
        PrintMoveLosses(log, statistics);
    }
    Figures figures = ReadFigures(statistics, options.days);
    // ReadFigures leaves these two at 0; without them the calls per move would print as 0.
    figures.parkLooks = run.moveCalls().parkLooks;
    figures.placings = run.moveCalls().placings;
    // Must come before PrintTable, which judges the CPU seconds.
    figures.costs = meter.Take();
    const bool met = PrintTable(std::cout, world, options.seed, figures);
    std::cout << std::endl;
    return met ? kMet : kMissed;
}

// Each world in a process of its own, so that each has its own peak memory and CPU time.
int RunInChild(const Options& options, World world) {
    // fork copies unwritten buffers, so text still held here would come out twice, once from each
    // process.
    std::cout.flush();
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        std::perror("kelvarin-week: fork");
        return kFailed;
    }
    if (child == 0) {
        const int status = RunWorld(options, world);
        // _Exit runs no static destructors or exit handlers and need not flush, so the output is
        // flushed first. The log file is already closed, as RunWorld has returned.
        std::cout.flush();
        std::_Exit(status);
    }
    int status = 0;
    // A child ended by a signal has no exit status; it counts as failed and main goes on to the
    // next world.
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        std::cerr << "kelvarin-week: the " << WorldName(world) << " world's run did not end well\n";
        return kFailed;
    }
    return WEXITSTATUS(status);
}

}  // namespace
}  // namespace kelvarin::week

int main(int argc, char** argv) {
    using namespace kelvarin::week;
    const auto options = ParseOptions(argc, argv);
    if (!options) {
        Usage(std::cerr);
        return kFailed;
    }
    // A single world has no other to share its peak memory and CPU time with, so it runs without a
    // fork.
    if (options->worlds.size() == 1) {
        return RunWorld(*options, options->worlds.front());
    }
    int worst = kMet;
    for (World world : options->worlds) {
        // A failure does not stop the later worlds: statuses 0, 2, 1 and 0 end as 2.
        worst = std::max(worst, RunInChild(*options, world));
    }
    return worst;
}
