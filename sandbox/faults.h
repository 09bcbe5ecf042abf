#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvarin::sandbox {

// The ways an answer can go wrong on purpose.
enum class FaultKind {
    Http500,    // status 500; the service does not act
    Http404,    // status 404; the service does not act
    Reset,      // the connection is reset with no answer at all; the service does not act
    Truncated,  // the service acts; the body stops half-way, short of its declared length
    NotJson,    // status 200 with an HTML error page; the service does not act
    UnknownMc,  // game API only: an answer code the game does not know; the service does not act
    Slow,       // the service acts; the answer is held back
};

// Every kind, in the order of the enumeration.
const std::vector<FaultKind>& AllFaultKinds();
// The kind's name in a plan's text: http500 http404 reset truncate notjson mc slow.
std::string_view FaultName(FaultKind kind);

struct FaultPlan {
    std::map<FaultKind, double> percent;  // share of eligible answers per kind, 0..100, sum <= 100
    double slowSeconds = 3.0;             // real seconds a Slow answer is held back

    bool empty() const;
};

// A plan from its text: comma-separated KIND or KIND=PERCENT (2 percent when no share is
// given), KIND one of the names above or "all" for every kind; a later item overrides an
// earlier one for the same kind. "" or "none" is the plan without faults. Examples: "all",
// "all=1", "http500=2,reset=1,slow=0.5". On a bad text returns nothing and, when asked,
// says why.
std::optional<FaultPlan> ParseFaultPlan(const std::string& text, std::string* error = nullptr);

// Draws one fault (or none) per eligible request from a seeded generator, so a run with the
// same seed and the same requests meets the same faults. Safe to use from several threads.
class FaultDraw {
public:
    explicit FaultDraw(uint64_t seed);

    void SetPlan(const FaultPlan& plan);
    FaultPlan plan() const;
    std::optional<FaultKind> Next();

private:
    mutable std::mutex mutex_;
    FaultPlan plan_;
    uint64_t state_;
};

}  // namespace kelvarin::sandbox
