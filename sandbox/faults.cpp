/*
 * Turns a fault list written as text into percentage shares and draws faults from them at random
 * but repeatably. ParseFaultPlan normalises the text, reads it item by item and checks the total;
 * FaultDraw keeps the resulting plan and a generator state, both behind one mutex. Next lays the
 * shares end to end on a 0 to 100 scale and sees where a random point falls. FaultName is the
 * single source of the names, used for parsing as well.
 */
#include "faults.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace kelvarin::sandbox {
namespace {

constexpr double kDefaultPercent = 2.0;

std::string Trim(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) {
        ++begin;
    }
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) {
        --end;
    }
    return std::string(text.substr(begin, end - begin));
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The caller has already lowered the text, so a name in FaultName must be lower case to be found
// here.
std::optional<FaultKind> KindNamed(const std::string& name) {
    for (FaultKind kind : AllFaultKinds()) {
        if (FaultName(kind) == name) {
            return kind;
        }
    }
    return std::nullopt;
}

// The number must fill the whole text: "2.5x" and the empty share of "slow=" are refused. The
// finite check is there for "nan", which passes both range comparisons.
std::optional<double> Percent(const std::string& text) {
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() ||
        !std::isfinite(value) || value < 0 || value > 100) {
        return std::nullopt;
    }
    return value;
}

std::optional<FaultPlan> Fail(std::string* error, const std::string& why) {
    if (error != nullptr) {
        *error = why;
    }
    return std::nullopt;
}

}  // namespace

const std::vector<FaultKind>& AllFaultKinds() {
    static const std::vector<FaultKind> kinds = {
        FaultKind::Http500, FaultKind::Http404,   FaultKind::Reset, FaultKind::Truncated,
        FaultKind::NotJson, FaultKind::UnknownMc, FaultKind::Slow,
    };
    return kinds;
}

std::string_view FaultName(FaultKind kind) {
    switch (kind) {
        case FaultKind::Http500:
            return "http500";
        case FaultKind::Http404:
            return "http404";
        case FaultKind::Reset:
            return "reset";
        case FaultKind::Truncated:
            return "truncate";
        case FaultKind::NotJson:
            return "notjson";
        case FaultKind::UnknownMc:
            return "mc";
        case FaultKind::Slow:
            return "slow";
    }
    return "unknown";
}

// Kinds listed with a share of 0 count as absent, so "all=0" is as empty as "none".
bool FaultPlan::empty() const {
    return std::none_of(percent.begin(), percent.end(),
                        [](const auto& entry) { return entry.second > 0; });
}

std::optional<FaultPlan> ParseFaultPlan(const std::string& text, std::string* error) {
    FaultPlan plan;
    const std::string whole = Lower(Trim(text));
    if (whole.empty() || whole == "none") {
        return plan;
    }
    size_t start = 0;
    // The <= lets a trailing comma produce one last, empty item, so "slow," is refused. For "slow"
    // the start moves to 5, past the length of 4, and the loop ends.
    while (start <= whole.size()) {
        size_t comma = whole.find(',', start);
        if (comma == std::string::npos) {
            comma = whole.size();
        }
        const std::string item = Trim(std::string_view(whole).substr(start, comma - start));
        start = comma + 1;
        if (item.empty()) {
            return Fail(error, "an empty item in the fault list");
        }
        const size_t equals = item.find('=');
        // Without an equals sign the position is npos, and substr then takes the whole item as the
        // name.
        const std::string name = Trim(std::string_view(item).substr(0, equals));
        double share = kDefaultPercent;
        if (equals != std::string::npos) {
            const auto value = Percent(Trim(std::string_view(item).substr(equals + 1)));
            if (!value) {
                return Fail(error, "not a percentage from 0 to 100 in \"" + item + "\"");
            }
            share = *value;
        }
        if (name == "all") {
            for (FaultKind kind : AllFaultKinds()) {
                plan.percent[kind] = share;
            }
        } else if (const auto kind = KindNamed(name)) {
            plan.percent[*kind] = share;
        } else {
            return Fail(error, "unknown fault kind \"" + name +
                                   "\" (known: http500 http404 reset truncate notjson mc slow "
                                   "all none)");
        }
    }
    // Summed only after all items are in, so overridden shares do not count: "all=10,slow=40" is 6
    // * 10 + 40 = 100 and passes. The small tolerance absorbs rounding in fractional shares.
    double sum = 0;
    for (const auto& [kind, share] : plan.percent) {
        sum += share;
    }
    if (sum > 100.0 + 1e-9) {
        return Fail(error, "the fault shares add up to more than 100 percent");
    }
    return plan;
}

FaultDraw::FaultDraw(uint64_t seed) : state_(seed ^ 0x6A09E667F3BCC908ull) {}

// The generator state is left alone, so a new plan carries on the random sequence instead of
// restarting it.
void FaultDraw::SetPlan(const FaultPlan& plan) {
    std::lock_guard lock(mutex_);
    plan_ = plan;
}

FaultPlan FaultDraw::plan() const {
    std::lock_guard lock(mutex_);
    return plan_;
}

std::optional<FaultKind> FaultDraw::Next() {
    std::lock_guard lock(mutex_);
    // Returns before the state moves, so requests met under an empty plan do not shift later
    // draws.
    if (plan_.empty()) {
        return std::nullopt;
    }
    // splitmix64, reduced to a point in [0, 100).
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // The shift leaves 53 bits, which a double holds exactly, and the divisor is 2^53, so the
    // point stays below 100.
    const double point = static_cast<double>(z >> 11) * (100.0 / 9007199254740992.0);
    double edge = 0;
    // With http500=2 and reset=1, a point of 1.5 gives Http500, 2.4 gives Reset, and 3 or more
    // gives no fault. The map's order is that of the enumeration, which keeps the draw repeatable.
    for (const auto& [kind, share] : plan_.percent) {
        edge += share;
        if (point < edge) {
            return kind;
        }
    }
    return std::nullopt;
}

}  // namespace kelvarin::sandbox
