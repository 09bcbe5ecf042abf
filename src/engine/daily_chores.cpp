// The daily chores: the game's sign-in and the red-diamond gift.
#include "engine/game_engine.h"
#include "game/answer_envelope.h"
#include "game/json_reading.h"

namespace kelvarin {

void GameEngine::DailyChores() {
    // A retry still pending from the day before gives way to today's chore, which keeps its
    // wait growing if it fails again: one chain of retries per chore.
    RemoveKindActions(ActionKind::SignInRetry);
    // The sign-in runs at every daily chore; it asks the game first whether it is done.
    RunChore(&GameEngine::DailySignIn, ActionKind::SignInRetry, signInRetryWait_);
    // The gift is collected whatever became of the sign-in.
    RemoveKindActions(ActionKind::VipGiftRetry);
    RunChore(&GameEngine::CollectVipGift, ActionKind::VipGiftRetry, vipGiftRetryWait_);
}

void GameEngine::RunChore(bool (GameEngine::*chore)(), ActionKind retryKind, std::int64_t& wait) {
    if ((this->*chore)()) {
        wait = 0;
        return;
    }
    wait = NextRetryWait(wait, kFirstChoreRetrySeconds, kLongestChoreRetrySeconds);
    auto record = std::make_unique<ScheduledAction>();
    record->due = ServerTime() + wait;
    record->kind = retryKind;
    QueueAction(std::move(record));
}

bool GameEngine::DailySignIn() {
    std::string answer;
    if (!game.ShowDailyGuide(answer)) {
        return false;
    }
    AnswerEnvelope guide;
    if (!ParseAnswer(answer, guide)) {
        Log("获取登录信息失败！", LogLevel::kWarning);
        return false;
    }
    // A refusal is the game's answer for the day; asking again would get the same.
    if (!CheckAnswer(guide.root)) {
        return true;
    }
    if (ReadInt(Member(Member(guide.root, "daily_guide"), "is_sign_in")) != 0) {
        Log("今日已签到");
        return true;
    }
    if (!game.SignIn(answer)) {
        return false;
    }
    AnswerEnvelope signIn;
    if (!ParseAnswer(answer, signIn)) {
        Log("获取登录信息失败！", LogLevel::kWarning);
        return false;
    }
    if (CheckAnswer(signIn.root)) {
        Log("【签到】成功！");
    }
    return true;
}

bool GameEngine::CollectVipGift() {
    if (userInfo.redVip <= 0) {
        return true;
    }
    std::string answer;
    // The answer's "daygift" tells whether today's gift was granted by this call; the user is
    // not told either way, so it is not read. Any answer at all is the game's word for today.
    return game.GetVipGift(answer);
}

}  // namespace kelvarin
