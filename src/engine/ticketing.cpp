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

void GameEngine::TicketAll() {
    bool taken = false;
    // Place 0, the love place, is never ticketed.
    for (size_t index = 1; index < kPlacesPerPark; ++index) {
        const Place& slot = myPark.places[index];
        if (slot.carOwnerUid.empty() || slot.minutes <= kTicketMinutes) {
            continue;
        }
        TicketCar(index);
        taken = true;
        clock_.SleepFor(kPauseBetweenTickets);
    }
    Log(taken ? "一键贴条完成！" : "没有可贴条车辆！");
}

void GameEngine::AutoStick() {
    const AccountSettings settings = account_.Snapshot();
    if (!settings.autoConfis) {
        return;
    }
    RefreshUser();
    const std::int32_t minutes = std::max(kTicketMinutes, settings.autoConfisTime);
    for (size_t index = 1; index < kPlacesPerPark; ++index) {
        const Place& slot = myPark.places[index];
        if (slot.carOwnerUid.empty() || slot.minutes < minutes) {
            continue;
        }
        if (settings.autoConfisEarn > 0 && slot.earned < settings.autoConfisEarn) {
            continue;
        }
        const bool listed = ListHolds(settings.confisList, slot.carOwnerUid);
        if (settings.confisListWhite ? !listed : listed) {
            continue;
        }
        TicketCar(index);
        clock_.SleepFor(kPauseBetweenTickets);
    }
}

void GameEngine::TicketCar(size_t index) {
    Place& slot = myPark.places[index];
    // A card that has run out protects nothing, though the park has not been read since.
    if (slot.isProtected && slot.protectEnd > ServerTime()) {
        const std::int64_t remaining = slot.protectEnd - ServerTime();
        const std::int64_t hours = remaining / 3600;
        const std::int64_t minutes = (remaining - hours * 3600) / 60;
        Log(StringPrintf("好友使用了免贴卡，【%02d小时%02d分钟】后过期...", static_cast<int>(hours),
                         static_cast<int>(minutes)));
        return;
    }
    const bool half = account_.Snapshot().confisHalf;
    std::string answer;
    if (!game.StickBill(slot, half, answer)) {
        return;
    }
    AnswerEnvelope envelope;
    if (!ParseAnswer(answer, envelope) || CheckAnswer(envelope.root) != 0) {
        return;
    }
    const Json::Value& user = Member(envelope.root, "user");
    const std::int32_t gold = ReadInt(Member(user, "gold"));
    const std::int32_t exp = ReadInt(Member(user, "exp"));
    const std::int32_t goldGain = FigureGain(gold, userInfo.gold);
    const std::int32_t expGain = FigureGain(exp, userInfo.exp);
    userInfo.gold = gold;
    userInfo.exp = exp;
    const std::string line =
        StringPrintf("贴了【%s】的条，没收%s收入共%d金，经验增加%d", slot.carOwnerName.c_str(),
                     half ? "一半" : "全部", goldGain, expGain);
    std::vector<LogField> fields = {{"event", "ticket"},   {"owner", slot.carOwnerName},
                                    {"car", slot.carName}, {"share", half ? "half" : "all"},
                                    {"gold", goldGain},    {"experience", expGain}};

    slot.carOwnerUid.clear();
    slot.carOwnerName.clear();
    slot.carName.clear();
    slot.carId = 0;
    slot.color = 0;
    slot.earned = 0;
    slot.minutes = 0;
    slot.isProtected = false;
    if (myPark.occupied > 0) {
        --myPark.occupied;
    }
    RecordEarning(EarningEvent::kTicket, goldGain, expGain);

    display_.ShowUserInfo(userInfo);
    display_.ShowPark(myPark, true);
    Log(line, LogLevel::kInfo, std::move(fields));
}

}  // namespace kelvarin
