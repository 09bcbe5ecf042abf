#pragma once

#include <json/value.h>

#include <cstdint>
#include <map>
#include <ostream>
#include <string>

#include "play_run.h"

namespace kelvarin::week {

// What the process spent on a run.
struct Costs {
    double wallSeconds = 0;
    double cpuSeconds = 0;   // user and system, every thread of the process
    long peakKilobytes = 0;  // the process's peak resident size, sandbox included
};

// Measures the costs of whatever runs between its making and Take.
class CostMeter {
public:
    CostMeter();
    Costs Take() const;

private:
    double wallStart_ = 0;
    double cpuStart_ = 0;
};

// The figures of one world, from the sandbox's statistics of the played account.
struct Figures {
    double days = 0;  // simulated
    std::int64_t earnedMinutes = 0;
    std::int64_t possibleMinutes = 0;
    double utilization = 0;
    std::int64_t calls = 0;      // every request to the game's services, faulted ones included
    std::int64_t parkLooks = 0;  // looks into friends' parks (see PlayRun::moveCalls)
    std::int64_t placings = 0;
    std::int64_t moves = 0;
    std::int64_t reports = 0;
    std::int64_t tickets = 0;
    std::int64_t gold = 0;
    std::int64_t faults = 0;
    std::map<std::string, std::int64_t> callsByName;  // the calls made, by the game's call name
    std::int64_t moveLossSeconds = 0;  // what the parkings lost against earning without a break
    std::int64_t sentHomeMoves = 0;    // parkings of a car that had been sent home
    std::int64_t sentHomeSeconds = 0;  // and what those lost
    Costs costs;

    double PerDay(std::int64_t count) const {
        return days > 0 ? static_cast<double>(count) / days : 0;
    }
    double CallsPerMove() const {
        return moves > 0 ? static_cast<double>(parkLooks + placings) / static_cast<double>(moves)
                         : 0;
    }
    // CPU seconds scaled to a week of simulated time.
    double CpuPerWeek() const { return days > 0 ? costs.cpuSeconds * 7 / days : 0; }
};

// Every figure but the move calls and the costs.
Figures ReadFigures(const Json::Value& statistics, double days);

// The loss histogram of the parkings, one line a bucket, for the log.
void PrintMoveLosses(std::ostream& out, const Json::Value& statistics);

// The table of one world: each figure with its physical limit and its target, and whether the
// target is met. Returns whether every target is met.
bool PrintTable(std::ostream& out, World world, std::uint64_t seed, const Figures& figures);

}  // namespace kelvarin::week
