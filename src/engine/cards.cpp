// Keeping an anti-ticket card in force on the user's own park.
#include <cassert>

#include "base/string_format.h"
#include "engine/game_engine.h"
#include "game/answer_envelope.h"
#include "game/decoders.h"

namespace kelvarin {

namespace {

constexpr Clock::Duration kPauseBeforeUse{5000};
constexpr std::int64_t kCardLifeSeconds = 86400;
constexpr const char* kKeepCardHint =
    "*提示: 如果不想使用免贴卡，请在“设置界面”里去掉“使用免贴卡”选项.";

std::string NextCardLine(std::int64_t remaining) {
    const std::int64_t hours = remaining / 3600;
    const std::int64_t minutes = (remaining - hours * 3600) / 60;
    return StringPrintf("定时任务:【%02d小时%02d分钟】后将自动使用新的免贴卡.",
                        static_cast<int>(hours), static_cast<int>(minutes));
}

}  // namespace

void GameEngine::AntiTicketCardCheck() {
    if (cardRetryWait_ > 0) {
        // The use before may have gone through with its answer lost on the way: look at the
        // park again first, so that a card in force is never spent twice.
        RefreshProtection();
    }
    std::int64_t remaining = 0;
    if (myPark.protect) {
        remaining = myPark.protectEnd - ServerTime();
        if (remaining > 0) {
            const std::int64_t hours = remaining / 3600;
            const std::int64_t minutes = (remaining - hours * 3600) / 60;
            Log(StringPrintf("您使用了免贴卡，将在【%02d小时%02d分钟】后过期.",
                             static_cast<int>(hours), static_cast<int>(minutes)));
        }
    }
    if (!account_.Snapshot().useDeconfisCard) {
        Log("*提示: 如果要使用免贴卡，请在“设置界面”勾选“使用免贴卡”选项.");
        return;
    }
    if (userInfo.deconfisCards <= 0) {
        Log("*提示: 已经没有免贴卡，跳过此选项.");
        return;
    }
    if (remaining > 0) {
        cardRetryWait_ = 0;
        QueueCardCheck(remaining);
        Log(NextCardLine(remaining));
        Log(kKeepCardHint);
        return;
    }

    Log("【5秒钟】后启用免贴卡...");
    clock_.SleepFor(kPauseBeforeUse);
    // A use that failed, for whatever reason, is tried again soon: waiting for the next start
    // of the timers would leave the park open to tickets for days.
    const auto tryAgainLater = [this] {
        cardRetryWait_ =
            NextRetryWait(cardRetryWait_, kFirstChoreRetrySeconds, kLongestChoreRetrySeconds);
        QueueCardCheck(cardRetryWait_);
        Log(NextCardLine(cardRetryWait_), LogLevel::kWarning);
    };
    std::string answer;
    if (!game.UseProp(answer)) {
        tryAgainLater();
        Log(kKeepCardHint);
        return;
    }
    AnswerEnvelope envelope;
    if (!ParseAnswer(answer, envelope) || !CheckAnswer(envelope.root)) {
        tryAgainLater();
        return;
    }
    cardRetryWait_ = 0;
    --userInfo.deconfisCards;
    Log(StringPrintf("使用免贴卡成功，将在【24小时】后过期，还剩【%d】张.", userInfo.deconfisCards),
        LogLevel::kInfo, {{"event", "anti_ticket_card"}, {"cards_left", userInfo.deconfisCards}});
    display_.ShowUserInfo(userInfo);
    if (userInfo.deconfisCards > 0) {
        QueueCardCheck(kCardLifeSeconds);
        Log(NextCardLine(kCardLifeSeconds));
    }
    Log(kKeepCardHint);
}

void GameEngine::RefreshProtection() {
    std::string answer;
    if (!game.GetScene(myUid, false, answer)) {
        return;
    }
    AnswerEnvelope envelope;
    if (!ParseAnswer(answer, envelope) || !CheckAnswer(envelope.root)) {
        return;
    }
    Park scene;
    DecodeScene(envelope.root, true, carTypeById, ServerTime(), scene);
    myPark.protect = scene.protect;
    myPark.protectStart = scene.protectStart;
    myPark.protectEnd = scene.protectEnd;
    DecodeCardCounts(envelope.root, userInfo);
}

void GameEngine::QueueCardCheck(std::int64_t delay) {
    auto record = std::make_unique<ScheduledAction>();
    record->due = ServerTime() + delay;
    record->kind = ActionKind::AntiTicketCardCheck;
    QueueAction(std::move(record));
}

void GameEngine::TestDriveCardUsed() {
    assert(OnEngineThread());
    if (userInfo.tryCarCards > 0) {
        --userInfo.tryCarCards;
    }
    display_.ShowUserInfo(userInfo);
}

}  // namespace kelvarin
