#include "week_figures.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace kelvarin::week {

namespace {

double WallNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double Seconds(const timeval& value) {
    return static_cast<double>(value.tv_sec) + static_cast<double>(value.tv_usec) / 1e6;
}

double CpuNow() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

std::int64_t Count(const Json::Value& value) {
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
    costs.peakKilobytes = usage.ru_maxrss;
    return costs;
}

Figures ReadFigures(const Json::Value& statistics, double days) {
    Figures figures;
    figures.days = days;
    figures.earnedMinutes = Count(statistics["earnedMinutes"]);
    figures.possibleMinutes = Count(statistics["possibleMinutes"]);
    figures.utilization =
        statistics["utilization"].isNumeric() ? statistics["utilization"].asDouble() : 0;
    figures.calls = Count(statistics["callsTotal"]);
    for (const Json::Value& day : statistics["days"]) {
        figures.moves += Count(day["moves"]);
        figures.reports += Count(day["reports"]);
        figures.tickets += Count(day["tickets"]);
        figures.gold += Count(day["gold"]);
    }
    for (const Json::Value& count : statistics["faults"]) {
        figures.faults += Count(count);
    }
    return figures;
}

bool PrintTable(std::ostream& out, World world, std::uint64_t seed, const Figures& figures) {
    const bool faults = world == World::kFaults || world == World::kSessions;
    const double utilizationTarget = faults ? 0.98 : 0.995;
    const bool utilizationMet = figures.utilization >= utilizationTarget;
    const bool callsTargeted = world == World::kCrowded;
    const bool callsMet = figures.CallsPerMove() <= 2.5;
    const bool cpuMet = figures.CpuPerWeek() < 60;

    out << "World \"" << WorldName(world) << "\": " << Number(figures.days, 1)
        << " simulated days, seed " << seed << "\n";
    Row(out, "figure", "measured", "limit", "target", -1);
    Row(out, "car utilization (earned/possible)", Number(figures.utilization, 4), "1.000",
        std::string(">= ") + Number(utilizationTarget, 3), utilizationMet ? 1 : 0);
    Row(out, "  earned / possible car minutes",
        std::to_string(figures.earnedMinutes) + "/" + std::to_string(figures.possibleMinutes));
    Row(out, "game calls per successful move", Number(figures.CallsPerMove(), 2), "2.00",
        callsTargeted ? "<= 2.50" : "", callsTargeted ? (callsMet ? 1 : 0) : -1);
    Row(out, "  parks looked at / placings / moves",
        std::to_string(figures.parkLooks) + "/" + std::to_string(figures.placings) + "/" +
            std::to_string(figures.moves));
    Row(out, "game calls per day", Number(figures.PerDay(figures.calls), 1));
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
    return utilizationMet && (!callsTargeted || callsMet) && cpuMet;
}

}  // namespace kelvarin::week
