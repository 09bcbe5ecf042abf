/*
 * Turns the sandbox's statistics and the process's own resource counters into the figures of one
 * world and prints them with their verdicts. ReadFigures fills in what the statistics hold; the
 * caller must add the park looks, the placings and the result of CostMeter::Take before
 * PrintTable, because the calls per move, the CPU figure and the returned verdict are worked out
 * from them. A count missing from the statistics reads as zero.
 */
#include "week_figures.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace kelvarin::week {

namespace {

// The clock's zero point is arbitrary, so only the difference of two readings has a meaning; it
// never runs backwards.
double WallNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double Seconds(const timeval& value) {
    // For example, 2 s and 500000 us give 2.5.
    return static_cast<double>(value.tv_sec) + static_cast<double>(value.tv_usec) / 1e6;
}

double CpuNow() {
    rusage usage{};
    // RUSAGE_SELF sums the threads of this process but leaves out its children.
    getrusage(RUSAGE_SELF, &usage);
    return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

std::int64_t Count(const Json::Value& value) {
    // A fraction is cut, so 3.7 counts as 3; a missing value is null, which is not numeric, and
    // counts as 0.
    return value.isNumeric() ? value.asInt64() : 0;
}

std::string Number(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// One row: the figure, what was measured, the physical limit, the target and its verdict.
void Row(std::ostream& out, const std::string& name, const std::string& measured,
         const std::string& limit = "", const std::string& target = "", int met = -1) {
    char line[256];
    // A negative met leaves the last column blank, 0 prints MISSED and other values print met;
    // snprintf cuts a line that would outgrow the buffer.
    std::snprintf(line, sizeof line, "  %-38s %12s %10s %12s  %s\n", name.c_str(), measured.c_str(),
                  limit.c_str(), target.c_str(), met < 0 ? "" : (met != 0 ? "met" : "MISSED"));
    out << line;
}

}  // namespace

CostMeter::CostMeter() : wallStart_(WallNow()), cpuStart_(CpuNow()) {}

Costs CostMeter::Take() const {
    Costs costs;
    costs.wallSeconds = WallNow() - wallStart_;
    costs.cpuSeconds = CpuNow() - cpuStart_;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // The peak covers the whole life of the process, so unlike the other two costs it cannot be
    // taken as a difference; Linux gives it in kilobytes.
    costs.peakKilobytes = usage.ru_maxrss;
    return costs;
}

Figures ReadFigures(const Json::Value& statistics, double days) {
    Figures figures;
    figures.days = days;
    figures.earnedMinutes = Count(statistics["earnedMinutes"]);
    figures.possibleMinutes = Count(statistics["possibleMinutes"]);
    // Read as a double, since Count would cut a share such as 0.9995 to 0.
    figures.utilization =
        statistics["utilization"].isNumeric() ? statistics["utilization"].asDouble() : 0;
    figures.calls = Count(statistics["callsTotal"]);
    // These four are kept by day, so the totals are summed here; with no days they stay 0.
    for (const Json::Value& day : statistics["days"]) {
        figures.moves += Count(day["moves"]);
        figures.reports += Count(day["reports"]);
        figures.tickets += Count(day["tickets"]);
        figures.gold += Count(day["gold"]);
    }
    for (const Json::Value& count : statistics["faults"]) {
        figures.faults += Count(count);
    }
    const Json::Value& calls = statistics["calls"];
    // getMemberNames accepts only an object or null, so other types are passed over.
    if (calls.isObject()) {
        for (const std::string& name : calls.getMemberNames()) {
            figures.callsByName[name] = Count(calls[name]);
        }
    }
    const Json::Value& losses = statistics["moveLosses"];
    figures.moveLossSeconds = Count(losses["lostSeconds"]);
    figures.sentHomeMoves = Count(losses["sentHomeMoves"]);
    figures.sentHomeSeconds = Count(losses["sentHomeSeconds"]);
    return figures;
}

void PrintMoveLosses(std::ostream& out, const Json::Value& statistics) {
    const Json::Value& losses = statistics["moveLosses"];
    out << "Parkings by what they lost against earning without a break (" << Count(losses["moves"])
        << " parkings, " << Count(losses["lostSeconds"]) << " s in all; "
        << Count(losses["sentHomeMoves"]) << " after the car was sent home, "
        << Count(losses["sentHomeSeconds"]) << " s):\n";
    for (const Json::Value& bucket : losses["buckets"]) {
        char line[128];
        std::snprintf(line, sizeof line, "  %-18s %6lld\n", bucket["lost"].asString().c_str(),
                      static_cast<long long>(Count(bucket["moves"])));
        out << line;
    }
}

bool PrintTable(std::ostream& out, World world, std::uint64_t seed, const Figures& figures) {
    const bool faults = world == World::kFaults || world == World::kSessions;
    // Of 10000 possible minutes, 0.999 leaves 10 to lose and 0.998 leaves 20.
    const double utilizationTarget = faults ? 0.998 : 0.999;
    // The unrounded value is compared: 0.99896 prints as 0.9990 and still misses 0.999.
    const bool utilizationMet = figures.utilization >= utilizationTarget;
    const bool callsTargeted = world == World::kCrowded;
    // For example, 100 looks and 115 placings for 100 moves give 2.15, which is within the target.
    const bool callsMet = figures.CallsPerMove() <= 2.2;
    const double callsPerDay = figures.PerDay(figures.calls);
    const bool callsPerDayMet = callsPerDay <= 180;
    // The cost is scaled to seven days: 14 simulated days that took 90 CPU seconds give 45.
    const bool cpuMet = figures.CpuPerWeek() < 60;

    out << "World \"" << WorldName(world) << "\": " << Number(figures.days, 1)
        << " simulated days, seed " << seed << "\n";
    Row(out, "figure", "measured", "limit", "target", -1);
    Row(out, "car utilization (earned/possible)", Number(figures.utilization, 4), "1.000",
        std::string(">= ") + Number(utilizationTarget, 3), utilizationMet ? 1 : 0);
    Row(out, "  earned / possible car minutes",
        std::to_string(figures.earnedMinutes) + "/" + std::to_string(figures.possibleMinutes));
    Row(out, "  lost by the parkings, minutes",
        Number(static_cast<double>(figures.moveLossSeconds) / 60.0, 1));
    Row(out, "  of which after a car was sent home",
        Number(static_cast<double>(figures.sentHomeSeconds) / 60.0, 1) + " (" +
            std::to_string(figures.sentHomeMoves) + ")");
    // Outside the crowded world the ratio is printed for information, with neither target nor
    // verdict.
    Row(out, "game calls per successful move", Number(figures.CallsPerMove(), 2), "2.00",
        callsTargeted ? "<= 2.20" : "", callsTargeted ? (callsMet ? 1 : 0) : -1);
    Row(out, "  parks looked at / placings / moves",
        std::to_string(figures.parkLooks) + "/" + std::to_string(figures.placings) + "/" +
            std::to_string(figures.moves));
    Row(out, "game calls per day", Number(callsPerDay, 1), "", "<= 180", callsPerDayMet ? 1 : 0);
    for (const auto& [name, count] : figures.callsByName) {
        if (count > 0) {
            Row(out, "  " + name, Number(figures.PerDay(count), 1));
        }
    }
    Row(out, "moves per day", Number(figures.PerDay(figures.moves), 1));
    Row(out, "reports per day", Number(figures.PerDay(figures.reports), 1));
    Row(out, "tickets per day", Number(figures.PerDay(figures.tickets), 1));
    Row(out, "gold per day", Number(figures.PerDay(figures.gold), 0));
    if (faults) {
        Row(out, "faulted answers per day", Number(figures.PerDay(figures.faults), 1));
    }
    Row(out, "wall seconds for the run", Number(figures.costs.wallSeconds, 2));
    Row(out, "CPU seconds per simulated week", Number(figures.CpuPerWeek(), 2), "", "< 60",
        cpuMet ? 1 : 0);
    Row(out, "peak memory, MB (*)",
        Number(static_cast<double>(figures.costs.peakKilobytes) / 1024.0, 1));
    out << "  (*) the whole process's peak resident size, the in-process sandbox included\n";
    // The calls per move can fail the run only where they have a target; the other three verdicts
    // count in every world.
    return utilizationMet && (!callsTargeted || callsMet) && callsPerDayMet && cpuMet;
}

}  // namespace kelvarin::week
