// Ticketing friends' cars in the user's own park.
#include <algorithm>

#include "base/string_format.h"
#include "engine/figures.h"
#include "engine/friend_lists.h"
#include "engine/game_engine.h"
#include "engine/game_rules.h"
#include "game/answer_envelope.h"
#include "game/json_reading.h"

namespace kelvarin {

namespace {

constexpr Clock::Duration kPauseBetweenTickets{1000};

}  // namespace

// Walks myPark as it is currently held, without refreshing it first. A car must have stood longer
// than kTicketMinutes to count.
void GameEngine::TicketAll() {
    bool taken = false;
    // Place 0, the love place, is never ticketed.
    for (size_t index = 1; index < kPlacesPerPark; ++index) {
        const Place& place = myPark.places[index];
        if (place.carOwnerUid.empty() || place.minutes <= kTicketMinutes) {
            continue;
        }
        TicketCar(index);
        taken = true;
        clock_.SleepFor(kPauseBetweenTickets);
    }
    Log(taken ? "一键贴条完成！" : "没有可贴条车辆！");
}

// Takes the settings once, so a changed limit or list counts from the next run. The park is walked
// only after RefreshUser.
void GameEngine::AutoTicket() {
    const AccountSettings settings = account_.Snapshot();
    if (!settings.autoConfis) {
        return;
    }
    RefreshUser();
    // The user's limit can lengthen the wait but not shorten it: a setting below kTicketMinutes is
    // raised to it.
    const std::int32_t minutes = std::max(kTicketMinutes, settings.autoConfisTime);
    for (size_t index = 1; index < kPlacesPerPark; ++index) {
        const Place& place = myPark.places[index];
        if (place.carOwnerUid.empty() || place.minutes < minutes) {
            continue;
        }
        // Zero turns the earnings floor off. With a floor of 500, a car that has earned 499 is
        // passed over and one with 500 goes on to the list check.
        if (settings.autoConfisEarn > 0 && place.earned < settings.autoConfisEarn) {
            continue;
        }
        const bool listed = ListHolds(settings.confisList, place.carOwnerUid);
        // As a white list, confisList names the only owners to ticket; otherwise it names the
        // owners to spare.
        if (settings.confisListWhite ? !listed : listed) {
            continue;
        }
        TicketCar(index);
        clock_.SleepFor(kPauseBetweenTickets);
    }
}

// Tickets the car at one place and, once the game accepts, empties that place in myPark to match.
// A failed or refused request leaves the place and the user's figures as they were.
void GameEngine::TicketCar(size_t index) {
    Place& place = myPark.places[index];
    // A card that has run out protects nothing, though the park has not been read since.
    if (place.isProtected && place.protectEnd > ServerTime()) {
        const std::int64_t remaining = place.protectEnd - ServerTime();
        // For example, 7500 seconds left gives 2 hours, and the remaining 300 seconds give 5
        // minutes.
        const std::int64_t hours = remaining / 3600;
        const std::int64_t minutes = (remaining - hours * 3600) / 60;
        Log(StringPrintf("好友使用了免贴卡，【%02d小时%02d分钟】后过期...", static_cast<int>(hours),
                         static_cast<int>(minutes)));
        return;
    }
    const bool half = account_.Snapshot().confisHalf;
    std::string answer;
    if (!game.TicketCar(place, half, answer)) {
        return;
    }
    AnswerEnvelope envelope;
    if (!ParseAnswer(answer, envelope) || !CheckAnswer(envelope.root)) {
        return;
    }
    const Json::Value& user = Member(envelope.root, "user");
    const std::int32_t gold = ReadInt(Member(user, "gold"));
    const std::int32_t exp = ReadInt(Member(user, "exp"));
    // The answer carries new totals, so the gains must be worked out before userInfo is
    // overwritten with them.
    const std::int32_t goldGain = FigureGain(gold, userInfo.gold);
    const std::int32_t expGain = FigureGain(exp, userInfo.exp);
    userInfo.gold = gold;
    userInfo.exp = exp;
    // The log line and its fields are built here because the owner and car names are cleared just
    // below.
    const std::string line =
        StringPrintf("贴了【%s】的条，没收%s收入共%d金，经验增加%d", place.carOwnerName.c_str(),
                     half ? "一半" : "全部", goldGain, expGain);
    std::vector<LogField> fields = {{"event", "ticket"},    {"owner", place.carOwnerName},
                                    {"car", place.carName}, {"share", half ? "half" : "all"},
                                    {"gold", goldGain},     {"experience", expGain}};

    place.carOwnerUid.clear();
    place.carOwnerName.clear();
    place.carName.clear();
    place.carId = 0;
    place.color = 0;
    place.earned = 0;
    place.minutes = 0;
    place.isProtected = false;
    // Keeps the count from going below zero if it was already out of step with the places.
    if (myPark.occupied > 0) {
        --myPark.occupied;
    }
    RecordEarning(EarningEvent::kTicket, goldGain, expGain);

    display_.ShowUserInfo(userInfo);
    display_.ShowPark(myPark, true);
    Log(line, LogLevel::kInfo, std::move(fields));
}

}  // namespace kelvarin
