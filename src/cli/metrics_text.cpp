/*
 * Renders one snapshot of the engine's figures as a Prometheus text page, and judges from the same
 * kind of snapshot whether the engine is healthy. MetricsText feeds an Exposition, which gathers
 * the page in memory: a family's header goes in first, then its samples, and Take hands the text
 * over at the end. HealthOf and the page both measure silence with SecondsSinceGoodAnswer, so they
 * agree on it. The time is passed in and no clock is read here.
 */
#include "cli/metrics_text.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

namespace kelvarin::cli {

namespace {

// Label values here are account numbers, result codes and fixed words: nothing to escape.
class Exposition {
public:
    // The account label is rendered once, as in account="7", and Sample puts it first in every
    // label set.
    explicit Exposition(std::uint32_t account)
        : account_("account=\"" + std::to_string(account) + "\"") {}

    // Call this once per metric name, before its samples, and finish that family before opening
    // the next: the format wants one HELP and one TYPE per name and its samples together. The help
    // text goes out unescaped, so it must hold no line break or backslash.
    void Family(const char* name, const char* type, const char* help) {
        text_ += "# HELP ";
        text_ += name;
        text_ += ' ';
        text_ += help;
        text_ += "\n# TYPE ";
        text_ += name;
        text_ += ' ';
        text_ += type;
        text_ += '\n';
    }

    // labels comes already rendered and without a leading comma. For account 7, the labels
    // result="ok" and the value 12, the line ends in {account="7",result="ok"} 12.
    void Sample(const char* name, double value, const std::string& labels = {}) {
        text_ += name;
        text_ += '{';
        text_ += account_;
        if (!labels.empty()) {
            text_ += ',';
            text_ += labels;
        }
        text_ += "} ";
        text_ += Number(value);
        text_ += '\n';
    }

    void One(const char* name, const char* type, const char* help, double value) {
        Family(name, type, help);
        Sample(name, value);
    }

    // Moves the page out, so this must be the last call on the object.
    std::string Take() { return std::move(text_); }

private:
    static std::string Number(double value) {
        if (std::isnan(value)) {
            return "NaN";
        }
        if (std::isinf(value)) {
            return value > 0 ? "+Inf" : "-Inf";
        }
        // Whole numbers are written in full, because %.6g would turn a counter of 1234567 into
        // 1.23457e+06 and hide small increases. The bound keeps the cast well inside the range of
        // long long.
        if (value == std::floor(value) && std::fabs(value) < 1e15) {
            return std::to_string(static_cast<long long>(value));
        }
        char text[32];
        std::snprintf(text, sizeof text, "%.6g", value);
        return text;
    }

    std::string account_;
    std::string text_;
};

// Nothing is escaped, so value must not contain a quote, a backslash or a line break.
std::string Quoted(const char* label, const std::string& value) {
    return std::string(label) + "=\"" + value + "\"";
}

}  // namespace

double SecondsSinceGoodAnswer(const EngineFigures& figures, Clock::TimePoint now) {
    const Clock::TimePoint since = figures.lastGoodAnswer.value_or(figures.startedAt);
    return std::max(0.0, std::floor(std::chrono::duration<double>(now - since).count()));
}

std::string MetricsText(std::uint32_t account, const EngineFigures& figures, Clock::TimePoint now) {
    Exposition out(account);
    out.One("kelvarin_up", "gauge", "Whether the account's engine runs (1) or has ended (0).",
            figures.running ? 1 : 0);

    out.Family("kelvarin_state", "gauge",
               "The engine's state: 1 for the current one, 0 for the others.");
    // Each state gets its sample every time, so a state the engine has left falls to 0 instead of
    // vanishing from the page.
    for (const EngineState state : kEngineStates) {
        out.Sample("kelvarin_state", state == figures.state ? 1 : 0,
                   Quoted("state", EngineStateName(state)));
    }
    out.One("kelvarin_waiting_for_person", "gauge",
            "Whether signing in needs a person (a captcha or a password) and play has stopped.",
            figures.state == EngineState::kWaitingForPerson ? 1 : 0);
    out.One("kelvarin_cars_earning", "gauge",
            "The account's cars parked where they earn, at the engine's last step.",
            static_cast<double>(figures.carsEarning));
    // 30 earning seconds out of 40 give 0.75. With no car time yet, NaN says "unknown", where 0
    // would read as cars standing idle.
    out.One("kelvarin_utilization_ratio", "gauge",
            "Share of the car time spent earning while playing, since the program started "
            "(NaN before the first car was known).",
            figures.carSeconds > 0 ? figures.earningCarSeconds / figures.carSeconds
                                   : std::numeric_limits<double>::quiet_NaN());

    out.Family("kelvarin_game_calls_total", "counter",
               "Calls to the game by result: ok, error (by result code; unreadable for an "
               "answer not in the game's form, other beyond the codes kept), transport (no "
               "answer).");
    // The ok and transport samples are written even at zero, so their series exist from the first
    // scrape; the error samples appear only once there is something to count.
    out.Sample("kelvarin_game_calls_total", static_cast<double>(figures.callsOk),
               Quoted("result", "ok"));
    for (const auto& [code, count] : figures.errorsByCode) {
        out.Sample("kelvarin_game_calls_total", static_cast<double>(count),
                   Quoted("result", "error") + "," + Quoted("code", std::to_string(code)));
    }
    // The words "other" and "unreadable" share the code label with the numbers above and cannot
    // collide with them.
    if (figures.errorsOtherCodes > 0) {
        out.Sample("kelvarin_game_calls_total", static_cast<double>(figures.errorsOtherCodes),
                   Quoted("result", "error") + "," + Quoted("code", "other"));
    }
    if (figures.errorsUnreadable > 0) {
        out.Sample("kelvarin_game_calls_total", static_cast<double>(figures.errorsUnreadable),
                   Quoted("result", "error") + "," + Quoted("code", "unreadable"));
    }
    out.Sample("kelvarin_game_calls_total", static_cast<double>(figures.callsTransport),
               Quoted("result", "transport"));

    out.One("kelvarin_moves_total", "counter", "Cars moved to another park.",
            static_cast<double>(figures.moves));
    out.One("kelvarin_tickets_total", "counter", "Tickets given to cars in the own park.",
            static_cast<double>(figures.tickets));
    out.One("kelvarin_reports_total", "counter", "Cars reported in friends' parks.",
            static_cast<double>(figures.reports));
    out.One("kelvarin_gold_gained_total", "counter", "Gold gained by moves, tickets and reports.",
            static_cast<double>(figures.goldGained));
    out.One("kelvarin_experience_gained_total", "counter",
            "Experience gained by moves, tickets and reports.",
            static_cast<double>(figures.experienceGained));
    out.One("kelvarin_session_renewals_total", "counter",
            "Times the platform's login ended and the engine signed in again by itself.",
            static_cast<double>(figures.renewals));
    out.One("kelvarin_seconds_since_good_answer", "gauge",
            "Seconds on the game's clock since the game last answered a call with success "
            "(since the start when it has not yet).",
            SecondsSinceGoodAnswer(figures, now));
    out.One("kelvarin_engine_queue_length", "gauge", "Actions waiting in the engine's queue.",
            static_cast<double>(figures.queueLength));
    // Without channels the whole family is left out, header included.
    if (!figures.notices.empty()) {
        // Channel names are "webhook1", "email2", "command1": nothing to escape.
        out.Family("kelvarin_notices_total", "counter",
                   "Notices delivered (sent) and given up after every attempt (failed), by "
                   "channel.");
        for (const NoticeCount& count : figures.notices) {
            const std::string channel = "channel=\"" + count.channel + "\"";
            out.Sample("kelvarin_notices_total", static_cast<double>(count.sent),
                       channel + ",result=\"sent\"");
            out.Sample("kelvarin_notices_total", static_cast<double>(count.failed),
                       channel + ",result=\"failed\"");
        }
    }
    return out.Take();
}

// States that settle the matter by themselves return first. A paused engine therefore stays at 200
// however long the game has been silent, and a stopped one is 503 even just after a good answer.
// The remaining states are judged by the silence below.
Health HealthOf(const EngineFigures& figures, Clock::TimePoint now) {
    switch (figures.state) {
        case EngineState::kWaitingForPerson:
            return {503, "waiting for a person: " + (figures.personNeededFor.empty()
                                                         ? std::string("signing in again needs "
                                                                       "a captcha or a password")
                                                         : figures.personNeededFor)};
        case EngineState::kStopped:
            return {503, "stopped"};
        case EngineState::kPaused:
            return {200, "paused by the user"};
        case EngineState::kPlaying:
        case EngineState::kSigningIn:
        case EngineState::kRenewing:
            break;
    }
    const double silent = SecondsSinceGoodAnswer(figures, now);
    // Either test is enough: calls unanswered for kFailingSeconds, or no good answer for
    // kQuietSeconds even when unansweredSince is empty. Both limits are inclusive.
    const bool failing =
        figures.unansweredSince &&
        now - *figures.unansweredSince >= std::chrono::seconds{Health::kFailingSeconds};
    // The minutes are counted from the last good answer, or from the start, even when the
    // unanswered calls set this off, and are rounded down: 359 seconds read as 5 minutes.
    if (failing || silent >= static_cast<double>(Health::kQuietSeconds)) {
        return {503, "no good answer from the game for " +
                         std::to_string(static_cast<long long>(silent / 60)) + " minutes (" +
                         EngineStateName(figures.state) + ")"};
    }
    // Only states that passed the first switch get here. One added to the enum without a case in
    // either switch would be reported as playing.
    switch (figures.state) {
        case EngineState::kSigningIn:
            return {200, "signing in"};
        case EngineState::kRenewing:
            return {200, "signing in again: the platform's login ended"};
        default:
            return {200, "playing"};
    }
}

}  // namespace kelvarin::cli
