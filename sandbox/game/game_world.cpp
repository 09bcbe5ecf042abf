/*
 * Carries out the players' operations on one shared world of parks and cars, with mutex_ held. An
 * operation enters through AsPlayer(), which takes the lock, has Catch() give the time to work
 * with, turns the uid into a player index and runs the operation's lambda. The lambda checks first
 * and answers a refusal before gold, cars or card counts change. A parked car is recorded twice,
 * in the car and in the place it stands on, and Park() and SendHome() keep the two in step.
 * Earnings are worked out by Earned() while the car still stands, then credited by the caller.
 * Changes to a followed account go on to its GameStatistics.
 */
#include "game/game_world.h"

#include <algorithm>
#include <utility>

#include "game/car_catalog.h"
#include "game/game_messages.h"
#include "game/game_statistics.h"
#include "game/rng.h"

namespace kelvarin::sandbox {

// Each statistics object is matched to the first account with its uin; null ones and those
// matching no account are dropped. followed_ runs parallel to settings_.accounts, so the slot
// number of an account serves as its player index.
GameWorld::GameWorld(WorldSettings settings, std::shared_ptr<WorldClock> clock,
                     const std::vector<std::shared_ptr<GameStatistics>>& statistics)
    : settings_(std::move(settings)), clock_(std::move(clock)) {
    worldTime_ = clock_->Now();
    const auto& accounts = settings_.accounts;
    followed_.resize(accounts.size());
    for (const auto& followed : statistics) {
        for (size_t h = 0; h < accounts.size(); ++h) {
            if (followed && accounts[h].uin == followed->account()) {
                followed_[h] = followed;
                break;
            }
        }
    }
    // followed_ is filled before this call, so Followed() already answers while the world is being
    // generated.
    Generate(worldTime_);
    for (size_t h = 0; h < followed_.size(); ++h) {
        if (followed_[h]) {
            // Reading players_[h] for account h relies on the accounts' players standing first in
            // players_, in the order of the settings.
            followed_[h]->Follow(players_[h].uid);
            TellFigures(static_cast<int>(h), worldTime_);
        }
    }
}

// Gives null for kNobody and for players beyond the accounts, so callers can pass an index
// unchecked and test the pointer. followed_ keeps the ownership.
GameStatistics* GameWorld::Followed(int player) const {
    return player >= 0 && static_cast<size_t>(player) < followed_.size()
               ? followed_[static_cast<size_t>(player)].get()
               : nullptr;
}

int64_t GameWorld::CatchUp() {
    std::lock_guard lock(mutex_);
    // Catch() runs with mutex_ already held, here as in AsPlayer().
    return Catch();
}

std::string GameWorld::UidOfAccount(const std::string& uin) const {
    std::lock_guard lock(mutex_);
    auto it = byUin_.find(uin);
    // An account without a player gives an empty string. The world is not caught up first, as this
    // looks at the uin index and the uid alone.
    return it == byUin_.end() ? std::string{} : players_[static_cast<size_t>(it->second)].uid;
}

// ---- the frame of the player's operations ----

template <>
Json::Value GameWorld::UnknownPlayer<Json::Value>() {
    // AsPlayer() picks the answer for an unknown uid by the result type of the operation, so an
    // operation with a new result type needs its own specialisation, declared ahead of its first
    // use.
    return Refusal(kMcNoSuchUser);
}

template <>
int64_t GameWorld::UnknownPlayer<int64_t>() {
    // EnterGame() returns a time, so an unknown uid shows there as time 0.
    return 0;
}

template <>
GameWorld::GiftResult GameWorld::UnknownPlayer<GameWorld::GiftResult>() {
    GiftResult result;
    result.code = -1;
    result.message = "请先登录";
    return result;
}

template <>
GameWorld::TestDriveResult GameWorld::UnknownPlayer<GameWorld::TestDriveResult>() {
    return {-1, "请先登录", 0};
}

// The lock is held until work returns, so work must use the helpers that expect it held, such as
// Find() or SendHome(), and not the operations that take it themselves. Catch() comes before
// Find(), so both the lookup and the work see the world as it stands at the time passed on. The
// call inside decltype is never run; it just names the result type.
template <typename Work>
auto GameWorld::AsPlayer(const std::string& uid, Work&& work) {
    using Result = decltype(work(kNobody, int64_t{}));
    std::lock_guard lock(mutex_);
    const int64_t now = Catch();
    const int p = Find(uid);
    if (p == kNobody) {
        return UnknownPlayer<Result>();
    }
    return work(p, now);
}

// The target is looked up under the same lock as the player, and an unknown target gives the same
// refusal as an unknown player. The two indices may be equal; a caller that minds has to check, as
// Report() does.
template <typename Work>
Json::Value GameWorld::AsPlayerWith(const std::string& uid, const std::string& target,
                                    Work&& work) {
    return AsPlayer(uid, [&](int p, int64_t now) {
        const int t = Find(target);
        return t == kNobody ? UnknownPlayer<Json::Value>() : work(p, t, now);
    });
}

// Returns whether the player is followed, which lets a caller skip TellFigures() when nobody
// listens.
bool GameWorld::CountDeed(int player, GameStatistics::Deed deed, int64_t now) {
    GameStatistics* statistics = Followed(player);
    if (statistics == nullptr) {
        return false;
    }
    statistics->Did(deed, now);
    return true;
}

// ---- the player's operations ----

int64_t GameWorld::EnterGame(const std::string& uid) {
    return AsPlayer(uid, [&](int p, int64_t now) {
        players_[static_cast<size_t>(p)].lastLoginTime = now;
        if (GameStatistics* statistics = Followed(p)) {
            statistics->Opened(now);
        }
        return now;
    });
}

Json::Value GameWorld::OwnScene(const std::string& uid) {
    return AsPlayer(uid, [&](int p, int64_t now) {
        WorldPlayer& player = players_[static_cast<size_t>(p)];
        // The first look at the own park on a game day brings the login gift.
        int gift = 0;
        const int64_t today = GameDay(settings_.rules, now);
        if (player.loginGiftDay != today) {
            player.loginGiftDay = today;
            gift = settings_.rules.loginGiftGold;
            // The gift is credited before UserBlock() is built below, so the answer is made from
            // gold that includes it.
            player.gold += gift;
            TellFigures(p, now);
        }

        Json::Value answer(Json::objectValue);
        answer["mc"] = kMcOk;
        answer["server_time"] = static_cast<Json::Int64>(now);
        answer["daily_gift"]["gold"] = gift;
        answer["user"] = UserBlock(p);
        Json::Value& data = answer["data"];
        Json::Value& used = data["widget_used"]["props"];
        // Set to an empty object explicitly, since an untouched Json::Value would be written as
        // null when no protection is in force.
        used = Json::Value(Json::objectValue);
        if (Protected(player, now)) {
            used["protect"]["start_time"] = static_cast<Json::Int64>(player.protectStart);
            used["protect"]["end_time"] = static_cast<Json::Int64>(player.protectEnd);
        }
        data["park"]["carport"] = Carport(p, now);
        Json::Value& friends = data["friend"];
        friends = Json::Value(Json::objectValue);
        for (int f : player.friends) {
            friends[players_[static_cast<size_t>(f)].uid] = FriendEntry(f);
        }
        Json::Value& cards = data["package"]["props"]["props"];
        cards = Json::Value(Json::objectValue);
        for (int card : {kDoubleCard, kAntiTicketCard, kTestDriveCard}) {
            // find() is used instead of operator[] so that looking adds no entries to the player's
            // cards; a kind never held is still listed, with 0.
            auto it = player.cards.find(card);
            cards[std::to_string(card)]["num"] = it == player.cards.end() ? 0 : it->second;
        }
        return answer;
    });
}

Json::Value GameWorld::FriendScene(const std::string& uid, const std::string& target) {
    return AsPlayerWith(uid, target, [&](int, int t, int64_t now) {
        Json::Value answer(Json::objectValue);
        answer["mc"] = kMcOk;
        answer["server_time"] = static_cast<Json::Int64>(now);
        answer["friend_user"] = UserBlock(t);
        answer["data"]["park"]["carport"] = Carport(t, now);
        return answer;
    });
}

Json::Value GameWorld::DailyGuide(const std::string& uid) {
    return AsPlayer(uid, [&](int p, int64_t now) {
        const WorldPlayer& player = players_[static_cast<size_t>(p)];
        const int64_t today = GameDay(settings_.rules, now);
        Json::Value answer(Json::objectValue);
        answer["mc"] = kMcOk;
        Json::Value& guide = answer["daily_guide"];
        guide["is_sign_in"] = player.signInDay == today ? 1 : 0;
        // A streak still counts the day after the last sign-in. Signed in on day 10 with a streak
        // of 4, day 11 shows 4 and day 12 shows 0. The stored streak is left alone; SignIn()
        // restarts it.
        guide["sign_days"] = player.signInDay >= today - 1 ? player.signInStreak : 0;
        guide["gold"] = settings_.rules.signInGold;
        return answer;
    });
}

Json::Value GameWorld::SignIn(const std::string& uid) {
    return AsPlayer(uid, [&](int p, int64_t now) {
        WorldPlayer& player = players_[static_cast<size_t>(p)];
        const int64_t today = GameDay(settings_.rules, now);
        if (player.signInDay == today) {
            return Refusal(kMcAlreadySignedIn);
        }
        // The streak must be worked out before signInDay is overwritten, because it depends on the
        // previous day. With the last sign-in on day 10 and a streak of 4, signing in on day 11
        // gives 5, on day 12 gives 1.
        player.signInStreak = player.signInDay == today - 1 ? player.signInStreak + 1 : 1;
        player.signInDay = today;
        player.gold += settings_.rules.signInGold;
        player.exp += settings_.rules.signInExp;
        TellFigures(p, now);
        Json::Value answer(Json::objectValue);
        answer["mc"] = kMcOk;
        answer["gold"] = settings_.rules.signInGold;
        answer["sign_days"] = player.signInStreak;
        answer["user"] = Figures(p);
        return answer;
    });
}

Json::Value GameWorld::ShowCars(const std::string& uid, const std::string& target) {
    // An empty target means the player's own cars.
    return AsPlayerWith(uid, target.empty() ? uid : target, [&](int, int t, int64_t now) {
        Json::Value answer(Json::objectValue);
        answer["mc"] = kMcOk;
        Json::Value& garage = answer["data"]["garage"];
        garage = Json::Value(Json::objectValue);
        for (const WorldCar& car : players_[static_cast<size_t>(t)].cars) {
            garage[std::to_string(car.garageId)] = GarageEntry(t, car, now);
        }
        return answer;
    });
}

Json::Value GameWorld::FindReport(const std::string& uid) {
    constexpr Json::ArrayIndex kMaxEntries = 100;
    return AsPlayer(uid, [&](int p, int64_t now) {
        Json::Value answer(Json::objectValue);
        answer["mc"] = kMcOk;
        Json::Value& ranking = answer["data"]["ranking"];
        ranking = Json::Value(Json::objectValue);
        Json::ArrayIndex entries = 0;
        for (int f : players_[static_cast<size_t>(p)].friends) {
            const WorldPlayer& owner = players_[static_cast<size_t>(f)];
            for (const WorldCar& car : owner.cars) {
                // Leaves out cars that Report() would turn away: those at home, in the player's
                // own park, on the love place, or parked for less than reportAfterSeconds. These
                // conditions have to change together with the ones there.
                if (!car.parked() || car.park == p || car.place == kLovePlace ||
                    now - car.parkTime < settings_.rules.reportAfterSeconds) {
                    continue;
                }
                // The count is compared before it grows, so 100 cars are listed and the next one
                // that qualifies ends the search with the answer as it stands.
                if (entries++ == kMaxEntries) {
                    return answer;
                }
                Json::Value entry(Json::arrayValue);
                entry.append(car.garageId);
                entry.append(players_[static_cast<size_t>(car.park)].uid);
                entry.append(car.place);
                entry.append(owner.uid);
                entry.append(static_cast<Json::Int64>(car.parkTime));
                entry.append(std::to_string(car.modelId));
                // The first append turns the missing member into an array, so friends without a
                // listed car do not appear at all.
                ranking[owner.uid].append(std::move(entry));
            }
        }
        return answer;
    });
}

Json::Value GameWorld::PlaceCar(const std::string& uid, const std::string& target, int place,
                                int garageId, int card) {
    return AsPlayer(uid, [&](int p, int64_t now) {
        WorldPlayer& player = players_[static_cast<size_t>(p)];
        WorldCar* car = FindCar(p, garageId);
        if (car == nullptr) {
            return Refusal(kMcNoSuchCar);
        }
        const int t = Find(target);
        if (t == kNobody) {
            return Refusal(kMcNoSuchUser);
        }
        // Card 0 means parking without a card.
        if (card != 0 && card != kDoubleCard) {
            return Refusal(kMcPropNotUsable);
        }
        if (card == kDoubleCard && player.cards[kDoubleCard] <= 0) {
            return Refusal(kMcNoCard);
        }
        // The car may still be standing somewhere at this point, and ParkingRefusal() takes its
        // old place into account.
        if (const int refusal = ParkingRefusal(p, *car, t, place); refusal != kMcOk) {
            return Refusal(refusal);
        }

        const WorldRules& rules = settings_.rules;
        int64_t earned = 0;
        int64_t exp = rules.moveExp;
        // Earnings and experience have to be taken before SendHome(), which clears park and
        // parkTime; afterwards both would come out as 0. Each full hour stood adds one point, at
        // most 12: 150 minutes add 2, 20 hours add 12.
        if (car->parked()) {
            earned = Earned(*car, now);
            exp += std::min<int64_t>(12, MinutesStood(*car, now) / 60);
        }
        // Frees the old place before Park() overwrites park and place in the car. Without it the
        // old place would go on naming a car that stands elsewhere. For a car at home it changes
        // nothing that matters.
        SendHome(p, *car, now);
        player.gold += earned;
        player.exp += exp;
        if (card == kDoubleCard) {
            --player.cards[kDoubleCard];
        }
        Park(p, *car, t, place, now, card == kDoubleCard);
        if (CountDeed(p, GameStatistics::Deed::Move, now)) {
            TellFigures(p, now);
        }

        Json::Value answer(Json::objectValue);
        answer["mc"] = kMcOk;
        answer["user"] = Figures(p);
        answer["car"]["garage_id"] = garageId;
        answer["car"]["earned"] = static_cast<Json::Int64>(earned);
        // Counted before the draw, so each move of a player seeds its own generator from the
        // world's seed, the player and the move number, and not from the time.
        ++player.moves;
        Rng draw(MixSeed(
            {settings_.seed, 7, static_cast<uint64_t>(p), static_cast<uint64_t>(player.moves)}));
        // A part left over from an earlier move is lost with the next one, whether or not that one
        // finds a new part.
        player.partPlace = -1;
        // An almanacOneIn of 0 or less switches the finds off, and the check keeps Between() from
        // getting an empty range.
        if (rules.almanacOneIn > 0 && draw.Between(1, rules.almanacOneIn) == 1) {
            player.partPlace = place;
            player.partUntil = now + rules.partPickSeconds;
            answer["almanac_fix"]["part_id"] = static_cast<int>(draw.Between(1, 24));
            answer["almanac_fix"]["place"] = place;
        }
        return answer;
    });
}

Json::Value GameWorld::SaveParts(const std::string& uid, int place) {
    return AsPlayer(uid, [&](int p, int64_t now) {
        WorldPlayer& player = players_[static_cast<size_t>(p)];
        // partPlace is -1 when nothing waits, and the first test keeps a request for place -1 from
        // matching that. The last second still counts: with partUntil at 1000, a pick at 1000
        // succeeds and one at 1001 is refused.
        if (player.partPlace < 0 || player.partPlace != place || now > player.partUntil) {
            return Refusal(kMcNoPartToPick);
        }
        // Cleared at once, so a part can be picked a single time.
        player.partPlace = -1;
        ++player.partsPicked;
        Json::Value answer(Json::objectValue);
        answer["mc"] = kMcOk;
        answer["almanac"]["parts"] = player.partsPicked;
        return answer;
    });
}

Json::Value GameWorld::StickBill(const std::string& uid, int place, bool half) {
    return AsPlayer(uid, [&](int p, int64_t now) {
        WorldPlayer& player = players_[static_cast<size_t>(p)];
        if (place < 0 || place >= kPlaces) {
            return Refusal(kMcNoSuchPlace);
        }
        if (place == kLovePlace) {
            return Refusal(kMcLovePlaceNoTicket);
        }
        // A copy, not a reference: SendHome() empties the place in the park, and the owner is
        // still needed after that.
        const WorldPlace spot = player.park[static_cast<size_t>(place)];
        if (spot.free()) {
            return Refusal(kMcPlaceEmpty);
        }
        // Used without a null check. It rests on the rule that an occupied place names a car its
        // owner has, which is why EndTestCar() frees the place before it erases the car.
        WorldCar* car = FindCar(spot.owner, spot.garageId);
        if (now - car->parkTime < settings_.rules.ticketAfterSeconds) {
            return Refusal(kMcTicketTooSoon);
        }
        // The protection that counts is that of the car's owner, not of the park.
        if (Protected(players_[static_cast<size_t>(spot.owner)], now)) {
            return Refusal(kMcCarProtected);
        }
        const int64_t earned = Earned(*car, now);
        // Halving rounds down in the owner's favour: of 101 earned, the ticket takes 50 and the
        // owner keeps 51. The two parts add up to what was earned, and a full ticket leaves the
        // owner nothing.
        const int64_t taken = half ? earned / 2 : earned;
        SendHome(spot.owner, *car, now);
        players_[static_cast<size_t>(spot.owner)].gold += earned - taken;
        player.gold += taken;
        player.exp += settings_.rules.ticketExp;
        CountDeed(p, GameStatistics::Deed::Ticket, now);
        // The car's owner may be the followed account too.
        TellFigures(p, now);
        TellFigures(spot.owner, now);

        Json::Value answer(Json::objectValue);
        answer["mc"] = kMcOk;
        answer["user"] = Figures(p);
        answer["bill"]["gold"] = static_cast<Json::Int64>(taken);
        return answer;
    });
}

Json::Value GameWorld::Report(const std::string& uid, const std::string& target, int place) {
    return AsPlayerWith(uid, target, [&](int p, int t, int64_t now) {
        if (t == p) {
            return Refusal(kMcReportInOwnPark);
        }
        if (place < 0 || place >= kPlaces) {
            return Refusal(kMcNoSuchPlace);
        }
        if (place == kLovePlace) {
            return Refusal(kMcLovePlaceNoReport);
        }
        // Copied for the same reason as in StickBill(): the owner is read again while the place is
        // being emptied.
        const WorldPlace spot = players_[static_cast<size_t>(t)].park[static_cast<size_t>(place)];
        if (spot.free()) {
            return Refusal(kMcPlaceEmpty);
        }
        if (spot.owner == p) {
            return Refusal(kMcOwnCarReport);
        }
        // The direction matters: the car's owner must list the reporter, not the other way round.
        if (!ListsPlayer(spot.owner, p)) {
            return Refusal(kMcNotOnOwnersList);
        }
        WorldCar* car = FindCar(spot.owner, spot.garageId);
        if (now - car->parkTime < settings_.rules.reportAfterSeconds) {
            return Refusal(kMcReportTooSoon);
        }
        // Worked out while the car still stands, as Earned() gives 0 once it is home. The division
        // rounds down: 15 percent of 250 is 37. The owner's gold is not changed here, so only the
        // reporter's figures are passed on below.
        const int64_t reward = Earned(*car, now) * settings_.rules.reportSharePercent / 100;
        SendHome(spot.owner, *car, now);
        // The pointer is still good, since SendHome() changes the car but does not remove it from
        // the owner's list.
        ++car->reportTimes;
        WorldPlayer& player = players_[static_cast<size_t>(p)];
        player.gold += reward;
        player.exp += settings_.rules.reportExp;
        if (CountDeed(p, GameStatistics::Deed::Report, now)) {
            TellFigures(p, now);
        }

        Json::Value answer(Json::objectValue);
        answer["mc"] = kMcOk;
        answer["user"] = Figures(p);
        answer["report"]["gold"] = static_cast<Json::Int64>(reward);
        return answer;
    });
}

Json::Value GameWorld::UseProp(const std::string& uid, int card) {
    return AsPlayer(uid, [&](int p, int64_t now) {
        if (card != kAntiTicketCard) {
            return Refusal(kMcPropNotUsable);
        }
        WorldPlayer& player = players_[static_cast<size_t>(p)];
        if (player.cards[kAntiTicketCard] <= 0) {
            return Refusal(kMcNoCard);
        }
        // Refused while an earlier card is in force, so no card is spent on time already covered
        // and the running period is not overwritten.
        if (Protected(player, now)) {
            return Refusal(kMcProtectionInForce);
        }
        --player.cards[kAntiTicketCard];
        player.protectStart = now;
        player.protectEnd = now + settings_.rules.protectSeconds;
        CountDeed(p, GameStatistics::Deed::Card, now);

        Json::Value answer(Json::objectValue);
        answer["mc"] = kMcOk;
        answer["props"][std::to_string(kAntiTicketCard)]["num"] = player.cards[kAntiTicketCard];
        answer["protect"]["start_time"] = static_cast<Json::Int64>(player.protectStart);
        answer["protect"]["end_time"] = static_cast<Json::Int64>(player.protectEnd);
        return answer;
    });
}

GameWorld::GiftResult GameWorld::VipGift(const std::string& uid) {
    return AsPlayer(uid, [&](int p, int64_t now) {
        GiftResult result;
        WorldPlayer& player = players_[static_cast<size_t>(p)];
        if (player.redVip <= 0) {
            result.code = -2;
            result.message = "您还不是红钻用户";
            return result;
        }
        const int64_t today = GameDay(settings_.rules, now);
        // A second call on the same game day sets just the message, leaving code and granted as
        // GiftResult starts them.
        if (player.vipGiftDay == today) {
            result.message = "今天的红钻礼包已经领过了";
            return result;
        }
        player.vipGiftDay = today;
        result.granted = true;
        // The gift grows by 100 gold per level: with a vipGiftGold of 500, level 3 brings 800.
        result.gold = settings_.rules.vipGiftGold + 100 * player.redVip;
        player.gold += result.gold;
        TellFigures(p, now);
        result.message = "领取红钻每日礼包成功";
        return result;
    });
}

GameWorld::TestDriveResult GameWorld::TestDrive(const std::string& uid, int card, int color,
                                                int modelId) {
    return AsPlayer(uid, [&](int p, int64_t now) -> TestDriveResult {
        if (card != kTestDriveCard) {
            return {4, "参数错误", 0};
        }
        WorldPlayer& player = players_[static_cast<size_t>(p)];
        if (player.cards[kTestDriveCard] <= 0) {
            return {1, "已经没有试驾卡了", 0};
        }
        const CarModel* model = FindCarModel(modelId);
        if (model == nullptr || model->type != kTestDriveClass) {
            return {2, "该车型不能试驾", 0};
        }
        // A player may have one car of the test drive class at a time, told by the catalog type of
        // the cars held, so a new one is possible again after EndTestCar() has removed the old.
        for (const WorldCar& car : player.cars) {
            const CarModel* owned = FindCarModel(car.modelId);
            if (owned != nullptr && owned->type == kTestDriveClass) {
                return {3, "您已经有一辆试驾车了", 0};
            }
        }
        WorldCar car;
        // The counter only goes up here, so a later car does not take the id of an expired one,
        // and an end event cannot hit the wrong car through it.
        car.garageId = player.nextGarageId++;
        car.modelId = model->id;
        // A colour the model does not come in is replaced by its default instead of being refused.
        car.color =
            std::find(model->colors.begin(), model->colors.end(), color) != model->colors.end()
                ? color
                : model->defaultColor;
        car.expiresAt = now + settings_.rules.testCarSeconds;
        // The list takes a copy and may move its cars in memory, so pointers from FindCar() do not
        // outlive this line. The local car is what the lines below read.
        player.cars.push_back(car);
        --player.cards[kTestDriveCard];
        if (GameStatistics* statistics = Followed(p)) {
            statistics->CarArrived(car.garageId, car.modelId, now);
        }
        CountDeed(p, GameStatistics::Deed::Card, now);
        // Carries the owner and garage id that EndTestCar() asks for, rather than a pointer,
        // because the list of cars may have moved by then.
        events_.insert({car.expiresAt, EventKind::TestCarEnd, p, car.garageId});
        return {0, "试驾成功！", car.garageId};
    });
}

bool GameWorld::Lists(const std::string& uid, const std::string& friendUid) const {
    std::lock_guard lock(mutex_);
    const int p = Find(uid);
    const int f = Find(friendUid);
    // Looks one way only: whether uid lists friendUid. An unknown player on either side gives
    // false.
    return p != kNobody && f != kNobody && ListsPlayer(p, f);
}

size_t GameWorld::PendingEvents() const {
    std::lock_guard lock(mutex_);
    return events_.size();
}

size_t GameWorld::PlayerCount() const {
    std::lock_guard lock(mutex_);
    return players_.size();
}

// ---- the rules ----

int GameWorld::Find(const std::string& uid) const {
    auto it = byUid_.find(uid);
    return it == byUid_.end() ? kNobody : it->second;
}

// The owner must be a valid index. The pointer leads into the owner's vector of cars and is good
// only until a car is added or erased.
WorldCar* GameWorld::FindCar(int owner, int garageId) {
    for (WorldCar& car : players_[static_cast<size_t>(owner)].cars) {
        if (car.garageId == garageId) {
            return &car;
        }
    }
    return nullptr;
}

bool GameWorld::ListsPlayer(int player, int other) const {
    const auto& friends = players_[static_cast<size_t>(player)].friends;
    // The binary search needs friends to be sorted by player index; an unsorted list would miss
    // entries without any error.
    return std::binary_search(friends.begin(), friends.end(), other);
}

// The end is exclusive: protected from 1000 to 1600, a player is covered at 1599 and no longer at
// 1600.
bool GameWorld::Protected(const WorldPlayer& player, int64_t now) const {
    return player.protectStart <= now && now < player.protectEnd;
}

// Works out the gold without paying it or changing the car. A car at home or of a model missing
// from the catalog earns 0, and so does a parkTime later than now.
int64_t GameWorld::Earned(const WorldCar& car, int64_t now) const {
    if (!car.parked()) {
        return 0;
    }
    const CarModel* model = FindCarModel(car.modelId);
    if (model == nullptr) {
        return 0;
    }
    // Each whole minute pays the model's rate, up to the cap.
    const int64_t seconds =
        std::clamp<int64_t>(now - car.parkTime, 0, settings_.rules.earningCapSeconds);
    // The division drops the part minute before the rate applies: 185 seconds at a rate of 4 pay 3
    // minutes, so 12, or 24 with the double card. With a cap of 600 seconds, 6000 seconds still
    // pay 10 minutes.
    const int64_t gold = model->Rate() * (seconds / 60);
    return car.doubleCard ? gold * 2 : gold;
}

int64_t GameWorld::MinutesStood(const WorldCar& car, int64_t now) const {
    // Unlike in Earned(), the earning cap does not apply, so the experience for a move can grow
    // past it.
    return car.parked() ? std::max<int64_t>(0, now - car.parkTime) / 60 : 0;
}

int GameWorld::LovePlacesHeld(int owner) const {
    int held = 0;
    for (const WorldCar& car : players_[static_cast<size_t>(owner)].cars) {
        held += car.parked() && car.place == kLovePlace ? 1 : 0;
    }
    return held;
}

// Changes nothing and reports the first rule broken, so the order of the checks decides which code
// the player sees. The place must be checked for its range before it is used as an index below.
int GameWorld::ParkingRefusal(int owner, const WorldCar& car, int park, int place) const {
    if (park == owner) {
        return kMcOwnPark;
    }
    // Friendship counts from both sides: the park's owner must list the parker too.
    if (!ListsPlayer(owner, park) || !ListsPlayer(park, owner)) {
        return kMcOwnerNotFriend;
    }
    if (place < 0 || place >= kPlaces) {
        return kMcNoSuchPlace;
    }
    // lastPark outlives SendHome(), so a car that was sent home cannot return to the same park
    // until it has parked in another.
    if (car.lastPark == park) {
        return kMcSameParkAgain;
    }
    if (!players_[static_cast<size_t>(park)].park[static_cast<size_t>(place)].free()) {
        return kMcPlaceTaken;
    }
    if (place == kLovePlace && players_[static_cast<size_t>(owner)].redVip > 0) {
        // The car being moved gives up its own love place, so that one is not counted. With a
        // limit of 1, the car already on a love place may move to another, while a second car is
        // refused. Players with redVip at 0 have no such limit.
        const int held = LovePlacesHeld(owner) - (car.parked() && car.place == kLovePlace ? 1 : 0);
        if (held >= settings_.rules.redLovePlaces) {
            return kMcRedLovePlace;
        }
    }
    return kMcOk;
}

// Overwrites the place and the car's parking without looking, so the place must be free and the
// car already sent home; PlaceCar() sees to both.
void GameWorld::Park(int owner, WorldCar& car, int park, int place, int64_t now, bool doubleCard) {
    players_[static_cast<size_t>(park)].park[static_cast<size_t>(place)] = {owner, car.garageId};
    car.park = park;
    car.place = place;
    car.parkTime = now;
    car.lastPark = park;
    car.lastPlace = place;
    car.doubleCard = doubleCard;
    if (GameStatistics* statistics = Followed(owner)) {
        // The minutes count where Earned() grows: any park the car may stand in, for a model
        // that pays at all.
        const CarModel* model = FindCarModel(car.modelId);
        statistics->Parked(car.garageId, now, model != nullptr && model->Rate() > 0);
    }
}

// Pays nothing: a caller that credits earnings must call Earned() first, since this wipes what it
// reads. lastPark and lastPlace are kept for ParkingRefusal(). The statistics hear of it only if
// the car was really parked.
void GameWorld::SendHome(int owner, WorldCar& car, int64_t now) {
    if (car.parked()) {
        players_[static_cast<size_t>(car.park)].park[static_cast<size_t>(car.place)] = {};
        if (GameStatistics* statistics = Followed(owner)) {
            statistics->WentHome(car.garageId, now);
        }
    }
    car.park = kNobody;
    car.place = -1;
    car.parkTime = 0;
    car.doubleCard = false;
}

void GameWorld::EndTestCar(int owner, int garageId, int64_t now) {
    WorldPlayer& player = players_[static_cast<size_t>(owner)];
    WorldCar* car = FindCar(owner, garageId);
    // The car may already be gone, and then there is nothing to settle.
    if (car == nullptr) {
        return;
    }
    // Credits the earnings, frees the place and only then drops the car. In another order the gold
    // would be lost, or the place would name a car that FindCar() no longer finds.
    player.gold += Earned(*car, now);
    SendHome(owner, *car, now);
    if (GameStatistics* statistics = Followed(owner)) {
        statistics->CarLeft(garageId, now);
    }
    // The distance from the start of the vector turns the pointer into an iterator. The erase
    // shifts the cars behind it, so car must not be used afterwards.
    player.cars.erase(player.cars.begin() + (car - player.cars.data()));
}

// Passes on the totals, not the change, so it has to be called after gold and exp are updated. For
// a player nobody follows it does nothing.
void GameWorld::TellFigures(int player, int64_t now) {
    if (GameStatistics* statistics = Followed(player)) {
        const WorldPlayer& who = players_[static_cast<size_t>(player)];
        statistics->Figures(now, who.gold, who.exp);
    }
}

}  // namespace kelvarin::sandbox
