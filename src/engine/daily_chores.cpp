// The daily chores: the game's sign-in and the red-diamond gift.
#include "engine/logic_trellvox.h"
#include "game/answer_envelope.h"
#include "game/json_reading.h"

namespace kelvarin {

void LogicTrellvox::DailyChores() {
    // The sign-in runs at every daily chore; it asks the game first whether it is done.
    DailySignIn();
    // The gift is collected whatever became of the sign-in.
    if (userInfo.redVip > 0) {
        std::string answer;
        // The answer's "daygift" tells whether today's gift was granted by this call; the user
        // is not told either way, so it is not read.
        session.GetVipGift(answer);
    }
}

void LogicTrellvox::DailySignIn() {
    std::string answer;
    if (!session.ShowDailyGuide(answer)) {
        return;
    }
    AnswerEnvelope guide;
    if (!ParseAnswer(answer, guide)) {
        Log("获取登录信息失败！");
        return;
    }
    if (CheckAnswer(guide.root) != 0) {
        return;
    }
    if (ReadInt(Member(Member(guide.root, "daily_guide"), "is_sign_in")) != 0) {
        Log("今日已签到");
        return;
    }
    if (!session.SignIn(answer)) {
        return;
    }
    AnswerEnvelope signIn;
    if (!ParseAnswer(answer, signIn)) {
        Log("获取登录信息失败！");
        return;
    }
    if (CheckAnswer(signIn.root) == 0) {
        Log("【签到】成功！");
    }
}

}  // namespace kelvarin
