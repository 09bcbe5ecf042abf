/*
 * Words an account's state and last activity for display, and turns running totals into today's
 * counts. The two text functions keep nothing between calls, while TodaysCounts carries its
 * baselines from one reading to the next, so each account needs an object of its own.
 */
#include "gui/screens/account_summary.h"

#include <ctime>

namespace kelvarin::gui {

const char* AccountStateText(EngineState state) {
    switch (state) {
        case EngineState::kSigningIn:
            return "正在登录";
        case EngineState::kPlaying:
            return "挂机中";
        case EngineState::kPaused:
            return "已暂停";
        case EngineState::kRenewing:
            return "正在重新登录";
        case EngineState::kWaitingForPerson:
            return "等待输入";
        case EngineState::kStopped:
            return "已停止";
    }
    return "-";
}

std::string ActivityTimeText(const std::optional<Clock::TimePoint>& at, Clock::TimePoint now) {
    if (!at) {
        return "-";
    }
    const std::time_t when = std::chrono::system_clock::to_time_t(*at);
    const std::time_t today = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    std::tm localToday{};
    if (::localtime_r(&when, &local) == nullptr || ::localtime_r(&today, &localToday) == nullptr) {
        return "-";
    }
    // The year is compared too: the day of the year alone would take the same day a year ago for
    // today.
    const bool sameDay = local.tm_year == localToday.tm_year && local.tm_yday == localToday.tm_yday;
    char text[32] = "";
    if (std::strftime(text, sizeof text, sameDay ? "%H:%M:%S" : "%m-%d %H:%M", &local) == 0) {
        return "-";
    }
    return text;
}

void TodaysCounts::Read(std::int64_t goldSinceStart, std::int64_t movesSinceStart,
                        Clock::TimePoint now, AccountSummary& account) {
    const std::time_t at = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    if (::localtime_r(&at, &local) != nullptr) {
        // tm_yday stays below 1000, so it cannot run into the year: 31 December 2024 gives 124365
        // and 1 January 2025 gives 125000.
        const int day = local.tm_year * 1000 + local.tm_yday;
        // The first reading counts everything since the start as today's.
        if (day_ >= 0 && day != day_) {
            // A total of 500 at a new day's first reading becomes the baseline and shows 0; a
            // later 620 shows 120.
            goldAtDayStart_ = goldSinceStart;
            movesAtDayStart_ = movesSinceStart;
        }
        day_ = day;
    }
    account.goldToday = goldSinceStart - goldAtDayStart_;
    account.movesToday = movesSinceStart - movesAtDayStart_;
}

}  // namespace kelvarin::gui
