// Moving the user's cars between friends' parks.
#include <algorithm>

#include "base/string_format.h"
#include "engine/figures.h"
#include "engine/friend_lists.h"
#include "engine/game_codes.h"
#include "engine/game_engine.h"
#include "engine/park_search.h"
#include "game/answer_envelope.h"
#include "game/decoders.h"
#include "game/json_reading.h"

namespace kelvarin {

namespace {

// Carries a move of one of the user's cars from schedule to parked car and back to schedule.
// LoadMyCars queues a move per car; MoveCar freshens the friend list, has SearchPark choose a park
// through LookAtPark, and tries its free places with ParkInPlace. A success updates the car, the
// user's figures and the cached park, then queues the next move from the new parking time, while a
// failure ends in ScheduleMoveRetry. The steps share the search cursor, the last park looked at,
// the skipped parks and the lost-answer flag, which MoveCar clears before it sends any request.
constexpr std::int64_t kShortestMoveDelay = 5;  // seconds
constexpr Clock::Duration kPauseBetweenCars{1000};
// A one-key move leaves alone a car that was parked this recently.
constexpr std::int64_t kFreshlyParkedSeconds = 15;

}  // namespace

// Reports false when the request fails, the answer cannot be parsed or the game refuses it. In
// those cases `cars` is left untouched, since decoding is the last step.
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
    if (!CheckAnswer(envelope.root)) {
        return false;
    }
    return DecodeCars(envelope.root, carTypeById, ServerTime(), cars);
}

// Replaces the whole garage. Queued moves hold raw Car pointers, so they have to be removed while
// the old cars still exist. A failed fetch returns before that and leaves the old cars and their
// moves as they were.
void GameEngine::LoadMyCars() {
    // Taken before the request, so the noted time is never later than the state the answer
    // describes.
    const std::int64_t asked = ServerTime();
    CarList loaded;
    if (!FetchMyCars(loaded)) {
        return;
    }
    NoteGarageRead(asked);
    bool hadMoves = false;
    for (const auto& car : myCars) {
        // The call stands left of `||` on purpose: the other way round, short-circuiting would
        // leave the moves of later cars queued once one car had some.
        hadMoves = RemoveCarActions(car.get()) || hadMoves;
    }
    if (hadMoves) {
        Log("重设定时停车任务...");
    }
    // The keys are addresses of cars about to be destroyed; a new car allocated at the same
    // address would inherit the old waiting time.
    moveRetryDelay_.clear();
    myCars = std::move(loaded);
    for (const auto& car : myCars) {
        if (!car->moveScheduled) {
            ScheduleMove(car.get(), false);
        }
    }
}

// Works out the delay from the parking time. With autoParkingTime at 480 minutes, a car parked an
// hour ago waits 28800 - 3600 = 25200 seconds; one parked nine hours ago gives -3600, which is
// raised to 5. A car with no parking time is due at once.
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

// Returns false and queues nothing while automatic parking is off. It does not look for a move
// already queued for the car, so callers that replace one remove it first.
bool GameEngine::QueueMove(Car* car, std::int64_t delay, bool again) {
    if (!account_.Snapshot().autoParking) {
        return false;
    }
    auto record = std::make_unique<ScheduledAction>();
    record->due = ServerTime() + delay;
    record->kind = ActionKind::MoveCar;
    record->text = userInfo.uid;
    // Not owned: the action must be removed before the car is destroyed.
    record->car = car;
    QueueAction(std::move(record));
    car->moveScheduled = true;

    // Near-immediate moves go unlogged. Leftover seconds are dropped from the text: 5445 seconds
    // shows as 01 hours 30 minutes.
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

// A list that was never refreshed counts as stale only if it is empty. The refresh runs before the
// search because the search relies on the friends' order and full marks.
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
    // The user's data has just been read, so the pending own refresh is put off by a full period
    // instead of repeating the work shortly.
    for (const auto& record : scheduledActions) {
        if (record && record->kind == ActionKind::OwnRefresh) {
            record->due = ServerTime() + ActionPeriod(ActionKind::OwnRefresh);
        }
    }
}

std::optional<Park> GameEngine::FindParkingFriend(const std::string& lastPark) {
    const AccountSettings settings = account_.Snapshot();
    const ParkSearchRules rules{settings, WorkOutModes(settings, userInfo), userInfo.uid, lastPark};
    const ParkSearchSteps steps{
        [this](const std::string& uid) { return LookAtPark(uid); },
        [this](const std::string& uid) { return ParkSkipped(uid); },
        [this](const std::string& uid) { SkipPark(uid); },
    };
    ParkSearchResult result = SearchPark(friendList, rules, parkSearch, steps);
    // Stored even when no park was found, so the next search continues from there and MoveCar can
    // see whether this one wrapped.
    parkSearch = result.next;
    if (result.whiteListEmpty) {
        Log("停车白名单为空，请确认！", LogLevel::kError);
    }
    return std::move(result.park);
}

// Reuses the last park looked at while it is recent enough; a zero `lookedParkAt_` marks that copy
// as unusable. Without an answer it returns nothing, and the search goes on to the next friend.
std::optional<Park> GameEngine::LookAtPark(const std::string& uid) {
    if (lookedParkAt_ != 0 && lookedPark_.uid == uid &&
        ServerTime() - lookedParkAt_ < kReuseParkSeconds) {
        shownPark = lookedPark_;
        return lookedPark_;
    }
    std::optional<Json::Value> answer = AskForPark(uid);
    if (!answer) {
        return std::nullopt;
    }
    // A fresh record, so that no place of the previous park shows through.
    Park park;
    DecodeScene(*answer, false, carTypeById, ServerTime(), park);
    shownPark = park;
    NoticeOwnCarsIn(park);
    lookedPark_ = park;
    lookedParkAt_ = ServerTime();
    return park;
}

std::optional<Json::Value> GameEngine::AskForPark(const std::string& uid) {
    std::string answer;
    if (!game.GetScene(uid, true, answer)) {
        moveAnswerLost_ = true;
        return std::nullopt;
    }
    AnswerEnvelope envelope;
    if (!ParseAnswer(answer, envelope)) {
        Log("获取用户信息失败！", LogLevel::kWarning);
        moveAnswerLost_ = true;
        return std::nullopt;
    }
    // A refusal is still an answer, so the lost-answer flag stays as it is and the retry keeps to
    // the growing delay.
    if (!CheckAnswer(envelope.root)) {
        return std::nullopt;
    }
    return std::move(envelope.root);
}

bool GameEngine::ParkSkipped(const std::string& uid) const {
    const auto found = skippedParks_.find(uid);
    return found != skippedParks_.end() && ServerTime() < found->second;
}

void GameEngine::SkipPark(const std::string& uid) {
    // Expired entries are dropped here, which keeps the map from growing with parks skipped long
    // ago.
    std::erase_if(skippedParks_,
                  [now = ServerTime()](const auto& entry) { return entry.second <= now; });
    skippedParks_[uid] = ServerTime() + kSkipFullParkSeconds;
    // The cached look is dropped too, so that once the skip has run out the park is asked for
    // afresh.
    if (lookedPark_.uid == uid) {
        lookedParkAt_ = 0;
    }
}

GameEngine::ParkResult GameEngine::ParkInPlace(Car* car, Park& park, size_t p, bool useDouble) {
    // A card is spent only on a car whose rate reaches the limit; a rate equal to the limit
    // qualifies.
    const bool withCard = useDouble && car->rate >= account_.Snapshot().useDoubleCardLimit;
    Place& place = park.places[p];
    // Whatever the answer, the park may no longer be as it was looked at: unless the car
    // takes the place, the next move looks again.
    const std::int64_t lookedAt = lookedParkAt_;
    lookedParkAt_ = 0;
    Json::Value root;
    const ParkResult asked = AskForPlace(withCard, place, *car, root);
    if (asked != ParkResult::kParked) {
        return asked;
    }
    const PlacingAnswer placing = ReadPlacing(root);
    // Must come before the display and scheduling calls below: it sets the parking time from which
    // ScheduleMove counts and clears the car's scheduled mark.
    const FigureGains gains = TakePlacing(*car, park, p, placing, withCard, lookedAt);
    RecordEarning(EarningEvent::kMove, gains.gold, gains.exp);

    display_.ShowUserInfo(userInfo);
    display_.UpdateCarRow(*car, ServerTime());
    ScheduleMove(car, true);
    Log(StringPrintf("【%s】换停到【%s】家%s，换停收获%d金，经验增加%d", car->name.c_str(),
                     park.name.c_str(), p == 0 ? "的爱心车位" : "", gains.gold, gains.exp),
        LogLevel::kInfo,
        {{"event", "move"},
         {"car", car->name},
         {"friend", park.name},
         {"place", p == 0 ? "love" : "standard"},
         {"gold", gains.gold},
         {"experience", gains.exp}});
    if (withCard) {
        Log(StringPrintf("使用了一张双倍卡，还剩%d张.", userInfo.doubleCards), LogLevel::kInfo,
            {{"event", "double_card"}, {"cards_left", userInfo.doubleCards}});
    }

    if (placing.partsFound) {
        PickUpParts(place);
    }
    return ParkResult::kParked;
}

GameEngine::PlacingAnswer GameEngine::ReadPlacing(const Json::Value& root) {
    const Json::Value& user = Member(root, "user");
    PlacingAnswer placing;
    placing.exp = ReadInt(Member(user, "exp"));
    placing.gold = ReadInt(Member(user, "gold"));
    placing.partsFound = root.isObject() && root.isMember("almanac_fix");
    return placing;
}

// Fills `root` only on kParked. Lost answers also come back as kRefused, but they set the flag
// that gives the retry its own fixed delay.
GameEngine::ParkResult GameEngine::AskForPlace(bool withCard, const Place& place, const Car& car,
                                               Json::Value& root) {
    std::string answer;
    if (!game.PlaceCar(withCard ? kDoubleCard : 0, place, car, answer)) {
        moveAnswerLost_ = true;
        return ParkResult::kRefused;
    }
    AnswerEnvelope envelope;
    if (!ParseAnswer(answer, envelope)) {
        moveAnswerLost_ = true;
        return ParkResult::kRefused;
    }
    if (!CheckAnswer(envelope.root)) {
        const std::int32_t code = AnswerCode(envelope.root);
        if (code == kMcParkOwnerNotFriend) {
            IgnoreFriend(place.ownerUid);
            Log("停车失败! 当前车位非好友, 忽略并重新查找车位...", LogLevel::kWarning);
            return ParkResult::kOwnerNotFriend;
        }
        Log(StringPrintf("停车失败 code:%d", code), LogLevel::kWarning,
            {{"event", "park_refused"}, {"code", code}});
        return ParkResult::kRefused;
    }
    root = std::move(envelope.root);
    return ParkResult::kParked;
}

GameEngine::FigureGains GameEngine::TakePlacing(Car& car, Park& park, size_t p,
                                                const PlacingAnswer& placing, bool withCard,
                                                std::int64_t lookedAt) {
    if (withCard) {
        --userInfo.doubleCards;
    }
    FigureGains gains;
    // A figure of zero or less is taken as not given and leaves the user's value alone. The gain
    // is worked out before the old value is overwritten, as it needs both.
    if (placing.exp > 0) {
        gains.exp = FigureGain(placing.exp, userInfo.exp);
        userInfo.exp = placing.exp;
    }
    if (placing.gold > 0) {
        gains.gold = FigureGain(placing.gold, userInfo.gold);
        userInfo.gold = placing.gold;
    }

    car.moveScheduled = false;
    // The game now counts this park as the car's last one; keeping the older uid would let
    // the next search pick the park the car stands in, which the game refuses.
    car.lastPark = park.uid;
    car.nowPark = park.uid;
    // Ports count from 1 and the places array from 0, so the love place at index 0 becomes port 1.
    car.nowPort = static_cast<std::int32_t>(p) + 1;
    car.parkTime = static_cast<std::int32_t>(ServerTime());
    car.earned = 0;
    ++park.occupied;
    Place& place = park.places[p];
    place.carOwnerUid = userInfo.uid;
    place.carOwnerName = userInfo.name;
    place.carName = car.name;
    place.carId = car.carId;
    place.color = car.color;
    place.minutes = 0;
    place.earned = 0;
    // The park was the last one looked at, and is the one shown.
    shownPark = park;
    // The car took the place, so the cached copy is valid again with its original look time; the
    // placing does not prolong its life.
    if (lookedPark_.uid == park.uid) {
        lookedPark_ = park;
        lookedParkAt_ = lookedAt;
    }
    moveRetryDelay_.erase(&car);
    return gains;
}

void GameEngine::PickUpParts(const Place& place) {
    std::string parts;
    AnswerEnvelope partsEnvelope;
    if (game.SaveParts(place.place, parts) && ParseAnswer(parts, partsEnvelope)) {
        if (CheckAnswer(partsEnvelope.root)) {
            Log("拾取【汽车配件】成功！");
            ++userInfo.partsPicked;
        } else {
            Log("拾取零件失败！！", LogLevel::kWarning);
        }
    }
}

void GameEngine::MoveCar(Car* car) {
    if (car == nullptr) {
        return;
    }
    const AccountSettings settings = account_.Snapshot();
    // Fixed for the whole move, before the refresh below can change the user's figures.
    const PlaceModes modes = WorkOutModes(settings, userInfo);
    const bool useDouble = settings.useDoubleCard && userInfo.doubleCards > 0;

    if (settings.allowFreeGarage) {
        if (modes.loveOnly) {
            Log("【选项】只停在爱心车位!");
        } else if (modes.loveAllowed) {
            Log("【选项】允许使用爱心车位!");
        }
    }
    if (settings.redSlotFirst) {
        if (userInfo.redVip > 0) {
            Log(parkSearch.wrapped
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
    // Bounds the loop: with 10 friends at most 12 searches run, even if each one ends at an owner
    // who is no friend.
    size_t searchesLeft = friendList.size() + 2;
    while (searchesLeft-- > 0) {
        std::optional<Park> park = FindParkingFriend(car->lastPark);
        if (!park) {
            Log("未找到可用车位，请确认名单过滤设置和选项是否正确！", LogLevel::kWarning);
            ScheduleMoveRetry(car);
            return;
        }
        // Read after the search, because the search itself may have wrapped the cursor, and a
        // red-first move then takes standard places.
        const bool lovePlace = WantsLovePlace(modes, parkSearch);
        bool searchAgain = false;
        bool refused = false;
        for (const size_t p : PlacesToTry(*park, modes, lovePlace)) {
            switch (ParkInPlace(car, *park, p, useDouble)) {
                case ParkResult::kParked:
                    return;
                case ParkResult::kOwnerNotFriend:
                    searchAgain = true;
                    break;
                case ParkResult::kRefused:
                    refused = true;
                    break;
            }
            // The `break` inside the switch leaves just the switch; this one stops trying places
            // of a park whose owner is no friend.
            if (searchAgain) {
                break;
            }
        }
        if (lovePlace && !searchAgain && !loveSearchUsed) {
            loveSearchUsed = true;
            Log("重试查找可用车位 ...");
            searchAgain = true;
        }
        // Done before the loop repeats, so that the new search passes over this park at first.
        if (refused) {
            SkipPark(park->uid);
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
        // A car parked 15 seconds ago or less is left out, one parked 16 seconds ago is moved. A
        // parking time of zero does not count as recent.
        if (car->parkTime != 0 && car->parkTime >= ServerTime() - kFreshlyParkedSeconds) {
            continue;
        }
        // The car's earlier pending move goes: after this move it keeps only the new one.
        RemoveCarActions(car);
        car->moveScheduled = false;
        MoveCar(car);
        // Set for an attempt, whether or not the car found a place.
        taken = true;
        clock_.SleepFor(kPauseBetweenCars);
    }
    Log(taken ? "一键换停完成！" : "没有可换停车辆！");
}

void GameEngine::IgnoreFriend(const std::string& uid) {
    if (!IsGameUid(uid)) {
        return;
    }
    // One lock covers the check, the append and the save, so the same uid is not added twice.
    // FindParkingFriend takes a new snapshot per search, so the next search of the same move
    // already leaves this friend out.
    auto settings = account_.Lock();
    if (ListHolds(settings->reportListIgnore, uid)) {
        return;
    }
    settings->reportListIgnore += "," + uid;
    SaveAccount(settings, account_.folder());
}

}  // namespace kelvarin
