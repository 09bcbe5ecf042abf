// Getting into the game and refreshing the engine's picture of the account.
#include <algorithm>

#include "base/string_format.h"
#include "engine/game_engine.h"
#include "game/answer_envelope.h"
#include "game/bootstrap.h"
#include "game/decoders.h"
#include "game/game_config.h"
#include "game/json_reading.h"
#include "game/server_time.h"

namespace kelvarin {

void GameEngine::LoadGameConfig() {
    Json::Value config;
    if (!game.DownloadGameConfig(config)) {
        return;
    }
    GameTables tables;
    DecodeGameTables(config, tables);
    carTypeById.clear();
    carTypeList = std::move(tables.carTypeList);
    carTypeById = std::move(tables.carTypeById);
    messageByCode = std::move(tables.messageByCode);
    configLoaded_ = true;
}

GameEngine::GameSignInResult GameEngine::GameSignIn() {
    std::string openid;
    std::string openkey;
    std::string pfkey;
    bool refused = false;
    if (!GetFrameCredentials(game.session, openid, openkey, pfkey, &refused)) {
        Log("获取登录信息失败", LogLevel::kWarning);
        return refused ? GameSignInResult::kSessionRefused : GameSignInResult::kFailed;
    }
    std::string uid;
    std::string clientVersion;
    std::int32_t serverTime = 0;
    if (!GetAppCanvas(game.session, openid, openkey, pfkey, uid, clientVersion, serverTime)) {
        Log("获取首页信息失败", LogLevel::kWarning);
        return GameSignInResult::kFailed;
    }
    myUid = uid;
    game.clientVersion = clientVersion;
    game.clientToken = serverTime;
    if (!ReportLoadEnd(game)) {
        Log("登录停车位失败", LogLevel::kWarning);
        return GameSignInResult::kFailed;
    }
    Log("登录停车位成功！");
    signedIn_ = true;
    return GameSignInResult::kSignedIn;
}

void GameEngine::TrySignIn(bool restartBackoff) {
    if (!configLoaded_) {
        // Loaded once per engine; a load that failed with the network is tried again with
        // the sign-in, as without it cars have no names or rates and errors no texts.
        LoadGameConfig();
    }
    const GameSignInResult signIn = GameSignIn();
    if (signIn == GameSignInResult::kSessionRefused) {
        Log("登录已过期, 正在重新登录...");
        if (!SignInAgain(restartBackoff)) {
            return;
        }
    } else if (signIn != GameSignInResult::kSignedIn) {
        ScheduleSignInRetry(restartBackoff);
        return;
    } else if (sessionLost_) {
        // The platform's login went through on an earlier try; the game's was missing.
        ++relogins_;
        Log("重新登录成功!");
    }
    signInRetryDelay_ = 0;
    if (sessionLost_) {
        sessionLost_ = false;
        ResumeQueue();
        return;
    }
    CompleteStart();
}

void GameEngine::ScheduleSignInRetry(bool restartBackoff) {
    signInRetryDelay_ = restartBackoff || signInRetryDelay_ == 0
                            ? kFirstSignInRetrySeconds
                            : std::min(signInRetryDelay_ * 2, kLongestSignInRetrySeconds);
    signInRetryDue_ = clock_.NowSeconds() + signInRetryDelay_;
    thread_.SetTimer(Clock::Duration{1000});
}

void GameEngine::CompleteStart() {
    userInfo.uid = myUid;
    if (runWhenSignedIn_) {
        StartTimers();
    } else {
        thread_.KillTimer();
        Log("暂停中, 请点击“开始” ...");
    }
}

void GameEngine::RefreshUser() {
    std::string answer;
    if (!game.GetScene(myUid, false, answer)) {
        return;
    }
    AnswerEnvelope envelope;
    if (!ParseAnswer(answer, envelope)) {
        Log("获取用户信息失败！", LogLevel::kWarning);
        return;
    }
    if (!CheckAnswer(envelope.root)) {
        return;
    }
    const Json::Value& root = envelope.root;

    const std::int32_t gift = ReadInt(Member(Member(root, "daily_gift"), "gold"));
    if (gift > 0) {
        Log(StringPrintf("【登录礼包】【金币 +%d】", gift), LogLevel::kInfo,
            {{"event", "daily_gift"}, {"gold", gift}});
    }

    DecodeUser(root, userInfo);
    // The places are decoded on this answer's own clock: on the offset of the answer before,
    // the first refresh after a start, or after the game's clock moved, would count every
    // place's minutes against the local clock, and ticket a car that came minutes ago. A time
    // the clock refuses as odd leaves the offset in force, and the places are read on that.
    ApplyServerTime(ReadInt(Member(root, "server_time")), clock_.NowSeconds());
    const std::int64_t now = ServerTime();
    DecodeScene(root, true, carTypeById, now, shownPark);
    DecodeScene(root, true, carTypeById, now, myPark);

    FriendList decoded;
    if (DecodeFriends(root, decoded)) {
        friendsByUid.clear();
        friendList = std::move(decoded);
        for (const auto& entry : friendList) {
            friendsByUid[entry->uid] = entry.get();
            knownFriends_.Enter(entry->uid, entry->name);
        }
        friendsRefreshedAt_ = ServerTime();
    }
    std::stable_sort(friendList.begin(), friendList.end(),
                     [](const auto& a, const auto& b) { return a->assets > b->assets; });
    userInfo.rank = 1;
    std::int32_t position = 2;
    for (const auto& entry : friendList) {
        if (entry->assets > userInfo.assets) {
            userInfo.rank = position;
        }
        ++position;
    }

    if (!DecodeCardCounts(root, userInfo)) {
        return;
    }
    display_.ShowUserInfo(userInfo);
    if (!account_.Snapshot().useDoubleCard && userInfo.doubleCards > 0) {
        Log("*提示: 如需使用双倍卡，请在“设置”里勾选“使用双倍卡”.");
    }
}

}  // namespace kelvarin
