// Moving the user's cars between friends' parks.
#include <algorithm>

#include "base/app_paths.h"
#include "base/string_format.h"
#include "engine/figures.h"
#include "engine/friend_lists.h"
#include "engine/game_codes.h"
#include "engine/game_engine.h"
#include "game/answer_envelope.h"
#include "game/decoders.h"
#include "game/json_reading.h"

namespace kelvarin {

namespace {

constexpr std::int64_t kShortestMoveDelay = 5;  // seconds
constexpr Clock::Duration kPauseBetweenCars{1000};
// A one-key move leaves alone a car that was parked this recently.
constexpr std::int64_t kFreshlyParkedSeconds = 15;

// Which places a search and a move may use, from the settings and the user's red diamond.
struct PlaceModes {
    bool loveAllowed = false;
    bool redFirst = false;
    bool loveOnly = false;
};

PlaceModes WorkOutModes(const AccountSettings& settings, const Friend& user) {
    const bool red = user.redVip > 0;
    PlaceModes modes;
    modes.loveAllowed = settings.allowFreeGarage && !red;
    modes.redFirst = settings.redSlotFirst && red;
    modes.loveOnly = settings.justFreeGarage && modes.loveAllowed;
    return modes;
}

// The free places of a park that a search may count on.
int FreePlaces(const Park& scene, bool loveAllowed) {
    int free = 0;
    for (size_t p = loveAllowed ? 0 : 1; p < kPlacesPerPark; ++p) {
        free += scene.places[p].carOwnerUid.empty() ? 1 : 0;
    }
    return free;
}

}  // namespace

bool GameEngine::FetchMyCars(CarList& cars) {
    std::string answer;
    if (!game.ShowCars(myUid, answer)) {
        return false;
    }
    AnswerEnvelope envelope;
    if (!ParseAnswer(answer, envelope)) {
        Log("获取车辆信息失败！", LogLevel::kWarning);
        return false;
    }
    if (CheckAnswer(envelope.root) != 0) {
        return false;
    }
    return DecodeCars(envelope.root, carTypeById, ServerTime(), cars);
}

void GameEngine::LoadMyCars() {
    const std::int64_t asked = ServerTime();
    CarList loaded;
    if (!FetchMyCars(loaded)) {
        return;
    }
    NoteGarageRead(asked);
    bool hadMoves = false;
    for (const auto& car : myCars) {
        hadMoves = RemoveCarActions(car.get()) || hadMoves;
    }
    if (hadMoves) {
        Log("重设定时停车任务...");
    }
    moveRetryDelay_.clear();
    myCars = std::move(loaded);
    for (const auto& car : myCars) {
        if (!car->moveScheduled) {
            ScheduleMove(car.get(), false);
        }
    }
}

bool GameEngine::ScheduleMove(Car* car, bool again) {
    if (car == nullptr) {
        return false;
    }
    std::int64_t delay = 0;
    if (car->parkTime != 0) {
        const std::int64_t minutes = account_.Snapshot().autoParkingTime;
        delay = std::max(minutes * 60 - (ServerTime() - car->parkTime), kShortestMoveDelay);
    }
    return QueueMove(car, delay, again);
}

bool GameEngine::QueueMove(Car* car, std::int64_t delay, bool again) {
    if (!account_.Snapshot().autoParking) {
        return false;
    }
    auto record = std::make_unique<ScheduledAction>();
    record->due = ServerTime() + delay;
    record->kind = ActionKind::MoveCar;
    record->text = userInfo.uid;
    record->car = car;
    QueueAction(std::move(record));
    car->moveScheduled = true;

    if (delay > kShortestMoveDelay) {
        const std::int64_t hours = delay / 3600;
        const std::int64_t minutes = (delay - hours * 3600) / 60;
        Log(again
                ? StringPrintf("【%02d小时%02d分】后再次换停【%s】.", static_cast<int>(hours),
                               static_cast<int>(minutes), car->name.c_str())
                : StringPrintf("定时任务: 【%02d小时%02d分】后换停【%s】.", static_cast<int>(hours),
                               static_cast<int>(minutes), car->name.c_str()));
    }
    return true;
}

void GameEngine::ScheduleMoveRetry(Car* car) {
    if (moveAnswerLost_) {
        // The game may well have had a place: only its answer went missing.
        QueueMove(car, kLostAnswerRetrySeconds, true);
        return;
    }
    // A car that found no place would otherwise stand until the next start of the timers,
    // earning nothing once its hours are up: try again later, waiting longer each time.
    std::int64_t& delay = moveRetryDelay_[car];
    delay = delay == 0 ? kFirstMoveRetrySeconds : std::min(delay * 2, kLongestMoveRetrySeconds);
    QueueMove(car, delay, true);
}

void GameEngine::FreshenFriendsForMove() {
    const bool stale = friendsRefreshedAt_ == 0
                           ? friendList.empty()
                           : ServerTime() - friendsRefreshedAt_ >= kFreshFriendsSeconds;
    if (!stale) {
        return;
    }
    RefreshUser();
    if (ServerTime() - friendsRefreshedAt_ >= kFreshFriendsSeconds) {
        return;  // the refresh failed; the search goes on with the marks it has
    }
    for (const auto& record : scheduledActions) {
        if (record && record->kind == ActionKind::OwnRefresh) {
            record->due = ServerTime() + ActionPeriod(ActionKind::OwnRefresh);
        }
    }
}

bool GameEngine::FindParkingFriend(const std::string& lastPark) {
    if (!friendList.empty()) {
        const auto count = static_cast<std::int32_t>(friendList.size());
        if (parkSearchIndex < 0 || parkSearchIndex >= count - 1) {
            parkSearchWrapped = true;
            parkSearchIndex = 0;
        }
    }
    const AccountSettings settings = account_.Snapshot();
    const PlaceModes modes = WorkOutModes(settings, userInfo);
    const bool loveFirst = modes.redFirst && !parkSearchWrapped;
    // The search counts the love place only while the move may take it: once a red-first
    // search has wrapped, the move takes standard places alone, and a park whose only free
    // place is the love place would be chosen again at every retry without a car moving.
    const bool searchLoveAllowed = modes.loveAllowed || loveFirst;
    if (settings.parkingListWhite && settings.parkingList.empty()) {
        Log("停车白名单为空，请确认！", LogLevel::kError);
        return false;
    }

    // Parks found full or refused a short while ago are left out until a search has found
    // nothing without them.
    bool honourSkips = true;
    bool skippedAny = false;
    const auto examine = [&](size_t position) {
        Friend& candidate = *friendList[position];
        if (candidate.parkFull || candidate.excluded || candidate.uid == lastPark ||
            candidate.uid == userInfo.uid || ListHolds(settings.reportListIgnore, candidate.uid)) {
            return false;
        }
        if (honourSkips && ParkSkipped(candidate.uid)) {
            skippedAny = true;
            return false;
        }
        const bool listed = ListHolds(settings.parkingList, candidate.uid);
        if (settings.parkingListWhite ? !listed : listed) {
            return false;
        }
        if (!settings.parkingListWhite) {
            parkSearchIndex = static_cast<std::int32_t>(position);
        }
        if (!LookAtPark(candidate.uid)) {
            return false;
        }

        // Only the places this user may take count: a park whose love place is taken still
        // has room while one of its standard places is free.
        const int freePlaces = FreePlaces(currentScene, searchLoveAllowed);
        if (freePlaces == 0) {
            candidate.parkFull = true;
            SkipPark(candidate.uid);
            return false;
        }
        if ((loveFirst || modes.loveOnly) && !currentScene.places[0].carOwnerUid.empty()) {
            return false;
        }
        if (currentScene.occupied < (searchLoveAllowed ? 1 : 2)) {
            // A park that held few cars before this one: the next search steps back one
            // position, to come by it again early.
            --parkSearchIndex;
        }
        return true;
    };

    for (size_t position = static_cast<size_t>(std::max(parkSearchIndex, 0));
         position < friendList.size(); ++position) {
        if (examine(position)) {
            return true;
        }
    }
    for (size_t position = 0; position < friendList.size(); ++position) {
        if (examine(position)) {
            return true;
        }
    }
    if (skippedAny) {
        honourSkips = false;
        for (size_t position = 0; position < friendList.size(); ++position) {
            if (examine(position)) {
                return true;
            }
        }
    }
    return false;
}

bool GameEngine::LookAtPark(const std::string& uid) {
    if (lookedParkAt_ != 0 && lookedPark_.uid == uid &&
        ServerTime() - lookedParkAt_ < kReuseParkSeconds) {
        currentScene = lookedPark_;
        return true;
    }
    std::string answer;
    if (!game.GetScene(uid, true, answer)) {
        moveAnswerLost_ = true;
        return false;
    }
    AnswerEnvelope envelope;
    if (!ParseAnswer(answer, envelope)) {
        Log("获取用户信息失败！", LogLevel::kWarning);
        moveAnswerLost_ = true;
        return false;
    }
    if (CheckAnswer(envelope.root) != 0) {
        return false;
    }
    // A fresh record, so that no place of the previous park shows through.
    Park scene;
    DecodeScene(envelope.root, false, carTypeById, ServerTime(), scene);
    currentScene = std::move(scene);
    NoticeOwnCarsIn(currentScene);
    lookedPark_ = currentScene;
    lookedParkAt_ = ServerTime();
    return true;
}

bool GameEngine::ParkSkipped(const std::string& uid) const {
    const auto found = skippedParks_.find(uid);
    return found != skippedParks_.end() && ServerTime() < found->second;
}

void GameEngine::SkipPark(const std::string& uid) {
    std::erase_if(skippedParks_,
                  [now = ServerTime()](const auto& entry) { return entry.second <= now; });
    skippedParks_[uid] = ServerTime() + kSkipFullParkSeconds;
    if (lookedPark_.uid == uid) {
        lookedParkAt_ = 0;
    }
}

GameEngine::ParkResult GameEngine::ParkInSlot(Car* car, size_t p, bool useDouble) {
    const bool withCard = useDouble && car->rate >= account_.Snapshot().useDoubleCardLimit;
    Place& slot = currentScene.places[p];
    std::string answer;
    // Whatever the answer, the park may no longer be as it was looked at: unless the car
    // takes the place, the next move looks again.
    const std::int64_t lookedAt = lookedParkAt_;
    lookedParkAt_ = 0;
    if (!game.PlaceCar(withCard ? kDoubleCard : 0, slot, *car, answer)) {
        moveAnswerLost_ = true;
        return ParkResult::kRefused;
    }
    AnswerEnvelope envelope;
    if (!ParseAnswer(answer, envelope)) {
        moveAnswerLost_ = true;
        return ParkResult::kRefused;
    }
    if (CheckAnswer(envelope.root) != 0) {
        const std::int32_t code = AnswerCode(envelope.root);
        if (code == kMcParkOwnerNotFriend) {
            IgnoreFriend(slot.ownerUid);
            Log("停车失败! 当前车位非好友, 忽略并重新查找车位...", LogLevel::kWarning);
            return ParkResult::kOwnerNotFriend;
        }
        Log(StringPrintf("停车失败 code:%d", code), LogLevel::kWarning,
            {{"event", "park_refused"}, {"code", code}});
        return ParkResult::kRefused;
    }

    const Json::Value& root = envelope.root;
    if (withCard) {
        --userInfo.doubleCards;
    }
    const Json::Value& user = Member(root, "user");
    std::int32_t expGain = 0;
    std::int32_t goldGain = 0;
    const std::int32_t exp = ReadInt(Member(user, "exp"));
    if (exp > 0) {
        expGain = FigureGain(exp, userInfo.exp);
        userInfo.exp = exp;
    }
    const std::int32_t gold = ReadInt(Member(user, "gold"));
    if (gold > 0) {
        goldGain = FigureGain(gold, userInfo.gold);
        userInfo.gold = gold;
    }

    car->moveScheduled = false;
    // The game now counts this park as the car's last one; keeping the older uid would let
    // the next search pick the park the car stands in, which the game refuses.
    car->lastPark = currentScene.uid;
    car->nowPark = currentScene.uid;
    car->nowPort = static_cast<std::int32_t>(p) + 1;
    car->parkTime = static_cast<std::int32_t>(ServerTime());
    car->earned = 0;
    ++currentScene.occupied;
    slot.carOwnerUid = userInfo.uid;
    slot.carOwnerName = userInfo.name;
    slot.carName = car->name;
    slot.carId = car->carId;
    slot.color = car->color;
    slot.minutes = 0;
    slot.earned = 0;
    if (lookedPark_.uid == currentScene.uid) {
        lookedPark_ = currentScene;
        lookedParkAt_ = lookedAt;
    }
    moveRetryDelay_.erase(car);
    RecordEarning(EarningEvent::kMove, goldGain, expGain);

    display_.ShowUserInfo(userInfo);
    display_.UpdateCarRow(*car, ServerTime());
    ScheduleMove(car, true);
    Log(StringPrintf("【%s】换停到【%s】家%s，换停收获%d金，经验增加%d", car->name.c_str(),
                     currentScene.name.c_str(), p == 0 ? "的爱心车位" : "", goldGain, expGain),
        LogLevel::kInfo,
        {{"event", "move"},
         {"car", car->name},
         {"friend", currentScene.name},
         {"place", p == 0 ? "love" : "standard"},
         {"gold", goldGain},
         {"experience", expGain}});
    if (withCard) {
        Log(StringPrintf("使用了一张双倍卡，还剩%d张.", userInfo.doubleCards), LogLevel::kInfo,
            {{"event", "double_card"}, {"cards_left", userInfo.doubleCards}});
    }

    if (root.isObject() && root.isMember("almanac_fix")) {
        std::string parts;
        AnswerEnvelope partsEnvelope;
        if (game.SaveParts(slot.place, parts) && ParseAnswer(parts, partsEnvelope)) {
            if (CheckAnswer(partsEnvelope.root) == 0) {
                Log("拾取【汽车配件】成功！");
                ++userInfo.partsPicked;
            } else {
                Log("拾取零件失败！！", LogLevel::kWarning);
            }
        }
    }
    return ParkResult::kParked;
}

void GameEngine::MoveCar(Car* car) {
    if (car == nullptr) {
        return;
    }
    const AccountSettings settings = account_.Snapshot();
    const PlaceModes modes = WorkOutModes(settings, userInfo);
    const bool useDouble = settings.useDoubleCard && userInfo.doubleCards > 0;
    const auto loveFirst = [&] { return modes.redFirst && !parkSearchWrapped; };

    if (settings.allowFreeGarage) {
        if (modes.loveOnly) {
            Log("【选项】只停在爱心车位!");
        } else if (modes.loveAllowed) {
            Log("【选项】允许使用爱心车位!");
        }
    }
    if (settings.redSlotFirst) {
        if (userInfo.redVip > 0) {
            Log(parkSearchWrapped
                    ? "【提示】您的好友列表里已经没有可用的爱心车位, 自动使用标准车位!"
                    : "【选项】您是红钻用户, 将使用爱心车位优先!");
        } else {
            Log("【提示】您不是红钻用户, 自动忽略爱心车位优先选项!");
        }
    }

    moveAnswerLost_ = false;
    FreshenFriendsForMove();
    // A refused love place earns one new search per move; a park owner who turns out to be no
    // friend is ignored from then on, so those searches end when the friends run out.
    bool loveSearchUsed = false;
    size_t searchesLeft = friendList.size() + 2;
    while (searchesLeft-- > 0) {
        if (!FindParkingFriend(car->lastPark)) {
            Log("未找到可用车位，请确认名单过滤设置和选项是否正确！", LogLevel::kWarning);
            ScheduleMoveRetry(car);
            return;
        }
        bool searchAgain = false;
        bool refused = false;
        for (size_t p = 0; p < kPlacesPerPark && !searchAgain; ++p) {
            if (loveFirst() || modes.loveOnly) {
                if (p != 0 || !currentScene.places[0].carOwnerUid.empty()) {
                    if (loveSearchUsed) {
                        break;
                    }
                    loveSearchUsed = true;
                    Log("重试查找可用车位 ...");
                    searchAgain = true;
                    break;
                }
            } else if ((p == 0 && !modes.loveAllowed) ||
                       !currentScene.places[p].carOwnerUid.empty()) {
                continue;
            }
            switch (ParkInSlot(car, p, useDouble)) {
                case ParkResult::kParked:
                    return;
                case ParkResult::kOwnerNotFriend:
                    searchAgain = true;
                    break;
                case ParkResult::kRefused:
                    refused = true;
                    break;
            }
        }
        if (refused) {
            SkipPark(currentScene.uid);
        }
        if (!searchAgain) {
            break;
        }
    }
    ScheduleMoveRetry(car);
}

void GameEngine::MoveAllCars() {
    bool taken = false;
    for (size_t index = 0; index < myCars.size(); ++index) {
        Car* car = myCars[index].get();
        if (car->parkTime != 0 && car->parkTime >= ServerTime() - kFreshlyParkedSeconds) {
            continue;
        }
        // The car's earlier pending move goes: after this move it keeps only the new one.
        RemoveCarActions(car);
        car->moveScheduled = false;
        MoveCar(car);
        taken = true;
        clock_.SleepFor(kPauseBetweenCars);
    }
    Log(taken ? "一键换停完成！" : "没有可换停车辆！");
}

void GameEngine::IgnoreFriend(const std::string& uid) {
    if (!IsGameUid(uid)) {
        return;
    }
    auto settings = account_.Lock();
    if (ListHolds(settings->reportListIgnore, uid)) {
        return;
    }
    settings->reportListIgnore += "," + uid;
    SaveAccount(settings, SettingsFolder());
}

}  // namespace kelvarin
