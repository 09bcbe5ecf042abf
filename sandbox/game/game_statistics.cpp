/*
 * Measures how well one account used its cars: minutes earned against minutes possible, time lost
 * between parkings, and daily counts of calls, deeds and gains. Events come in through methods
 * that lock mutex_ and mostly push latest_ forward. Parked opens a parking with its planned end,
 * and Close later ends it and books its minutes to the car and to the game days. Snapshot adds the
 * parkings still running at the moment of reading, and Row condenses a snapshot. Helpers such as
 * Close, FindCar and DayAt take no lock and rely on the caller holding it.
 */
#include "game/game_statistics.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <limits>
#include <string>
#include <utility>

#include "game/game_world.h"

namespace kelvarin::sandbox {
namespace {

constexpr int64_t kDaySeconds = 86400;

// The calls a client of the game makes, listed even before they are made.
const char* const kKnownCalls[] = {
    "appframe",
    "canvas",
    "config",
    "vipgift",
    "testdrive",
    "application.statistics",
    "user.scene",
    "daily_guide.show",
    "daily_guide.sign_in",
    "car.show",
    "friend.find_report",
    "park.placing",
    "almanac.save_parts",
    "friend.stick_bill",
    "friend.report",
    "props.props_use",
};

// The second at which a game day begins. With an offset of 28800, day 1 starts at 86400 - 28800 =
// 57600.
int64_t DayStart(const WorldRules& rules, int64_t day) {
    return day * kDaySeconds - rules.dayOffsetSeconds;
}

// "2025-12-16" for a game day (days since 1970 in the game's time zone).
std::string DateOf(int64_t day) {
    // Civil date from a day count (proleptic Gregorian calendar).
    const int64_t z = day + 719468;
    // Rounds down for negative counts too, where plain C++ division would round toward zero. The
    // shift above makes z = 0 the first of March of year 0, so the leap day falls at the end of a
    // counted year.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months are counted from March. For day 20438, z is 739906, era 5, doe 9421, yoe 25, doy 290
    // and mp 9, which gives d = 16, m = 12 and y = 2025: "2025-12-16".
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;
    // January and February close the counted year, so they belong to the next calendar year.
    const int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", static_cast<int>(y), static_cast<int>(m),
                  static_cast<int>(d));
    return text;
}

// The upper bounds (exclusive) of the loss histogram's buckets, in seconds; the last bucket
// holds everything from the last bound on.
constexpr int64_t kLossBounds[] = {1, 60, 300, 900, 3600};

// Gives 0 to 5, one bucket more than there are bounds. 60 seconds is not below 1 or 60 but is
// below 300, so it falls in bucket 2.
int MoveLossBucket(int64_t seconds) {
    int bucket = 0;
    for (const int64_t bound : kLossBounds) {
        if (seconds < bound) {
            return bucket;
        }
        ++bucket;
    }
    return bucket;
}

// Turns the exclusive bounds into inclusive labels: bucket 2 is "60-299 s" and bucket 5 is "3600 s
// and more".
std::string MoveLossBucketName(int bucket) {
    const int count = static_cast<int>(std::size(kLossBounds));
    if (bucket == 0) {
        return "0 s";
    }
    const int64_t from = kLossBounds[bucket - 1];
    if (bucket >= count) {
        return std::to_string(from) + " s and more";
    }
    return std::to_string(from) + "-" + std::to_string(kLossBounds[bucket] - 1) + " s";
}

}  // namespace

GameStatistics::GameStatistics(std::string account, WorldRules rules,
                               std::shared_ptr<WorldClock> clock)
    : account_(std::move(account)), rules_(rules), clock_(std::move(clock)) {
    // Zero entries make these calls and the fault kinds appear in a snapshot before they occur. A
    // name outside the list gets its entry when Call first counts it.
    for (const char* name : kKnownCalls) {
        calls_[name] = 0;
    }
    for (FaultKind kind : AllFaultKinds()) {
        faults_[kind] = 0;
    }
}

// Has a mutex of its own, so Snapshot can fetch the world without holding mutex_. The weak pointer
// keeps the statistics from holding the world alive.
void GameStatistics::AttachWorld(std::weak_ptr<GameWorld> world) {
    std::lock_guard lock(worldMutex_);
    world_ = std::move(world);
}

void GameStatistics::Call(const std::string& name, std::optional<FaultKind> fault) {
    std::lock_guard lock(mutex_);
    const int64_t now = Now();
    ++calls_[name];
    ++callsTotal_;
    ++DayAt(now).calls;
    // A faulted call is counted as a call as well, so the faults are a part of callsTotal and not
    // an addition to it.
    if (fault) {
        ++faults_[*fault];
    }
}

// The observer runs from CountMoveLoss with mutex_ held, so a call from it back into this object
// would ask for the same lock again.
void GameStatistics::SetMoveLossObserver(std::function<void(const MoveLoss&)> observer) {
    std::lock_guard lock(mutex_);
    moveLossObserver_ = std::move(observer);
}

void GameStatistics::Follow(const std::string& uid) {
    std::lock_guard lock(mutex_);
    uid_ = uid;
}

void GameStatistics::Opened(int64_t time) {
    std::lock_guard lock(mutex_);
    ++opened_;
    latest_ = std::max(latest_, time);
    // Only the first visit sets since_, and 0 means the account has not opened the game yet.
    // Earned, possible and lost time all start from it.
    if (since_ == 0) {
        since_ = time;
    }
}

void GameStatistics::CarArrived(int garageId, int modelId, int64_t time) {
    std::lock_guard lock(mutex_);
    latest_ = std::max(latest_, time);
    Car car;
    car.garageId = garageId;
    car.modelId = modelId;
    car.arrived = time;
    cars_.push_back(car);
}

// The car's record stays in cars_ with its leaving time, so its minutes remain in the totals.
// FindCar passes over it from then on, which lets the same garage id arrive again as a new record.
void GameStatistics::CarLeft(int garageId, int64_t time) {
    std::lock_guard lock(mutex_);
    latest_ = std::max(latest_, time);
    if (Car* car = FindCar(garageId)) {
        Close(*car, time);
        car->left = time;
    }
}

void GameStatistics::Parked(int garageId, int64_t time, bool pays) {
    std::lock_guard lock(mutex_);
    latest_ = std::max(latest_, time);
    Car* car = FindCar(garageId);
    if (car == nullptr) {
        return;
    }
    // Closing comes first because it leaves the finished parking in car.ended, which CountMoveLoss
    // reads. If the car was already idle, Close does nothing and the earlier ended parking is
    // used.
    Close(*car, time);
    // A parking that doesn't pay opens nothing and counts no loss, so the idle time keeps running
    // until the next one that pays. The stop stored here is the planned end at the earning cap;
    // Close may bring it forward.
    if (pays) {
        CountMoveLoss(*car, time);
        car->parked = Parking{time, time + rules_.earningCapSeconds};
    }
}

void GameStatistics::CountMoveLoss(const Car& car, int64_t time) {
    // The first paying parking has nothing before it to measure from, so it counts no loss.
    if (!car.ended || since_ == 0) {
        return;
    }
    const Parking& before = car.ended->parking;
    MoveLoss loss;
    loss.time = time;
    loss.garageId = car.garageId;
    // Time before the account opened the game is nobody's loss.
    loss.idleSeconds = std::max<int64_t>(0, time - std::max(before.stop, since_));
    loss.sentHome = car.ended->sentHome;
    // True when the parking ran until the earning cap, so the idle time that follows began there
    // and not at a move.
    loss.afterCap = !loss.sentHome && before.stop == before.start + rules_.earningCapSeconds;
    const int64_t anchor = std::max(since_, before.start);
    // Seconds beyond the last whole minute earn nothing. With an anchor of 1000 and a stop of
    // 1150, 30 seconds are lost to rounding; if the car parks again at 1170, 20 idle seconds come
    // on top.
    loss.roundingSeconds = before.stop > anchor ? (before.stop - anchor) % 60 : 0;
    ++moveLosses_[MoveLossBucket(loss.lostSeconds())];
    moveLossSeconds_ += loss.lostSeconds();
    if (loss.sentHome) {
        ++sentHomeMoves_;
        sentHomeSeconds_ += loss.lostSeconds();
    }
    if (moveLossObserver_) {
        moveLossObserver_(loss);
    }
}

void GameStatistics::WentHome(int garageId, int64_t time) {
    std::lock_guard lock(mutex_);
    latest_ = std::max(latest_, time);
    if (Car* car = FindCar(garageId)) {
        Close(*car, time);
        if (car->ended) {
            // Sent home means the earning was cut short. For a start of 1000 and a cap of 600,
            // going home at 1300 counts; at 1700 the parking had already stopped at 1600, so it
            // doesn't.
            car->ended->sentHome = car->ended->parking.stop == time &&
                                   time < car->ended->parking.start + rules_.earningCapSeconds;
        }
    }
}

void GameStatistics::Did(Deed deed, int64_t time) {
    std::lock_guard lock(mutex_);
    latest_ = std::max(latest_, time);
    Day& day = DayAt(time);
    switch (deed) {
        case Deed::Move:
            ++day.moves;
            break;
        case Deed::Ticket:
            ++day.tickets;
            break;
        case Deed::Report:
            ++day.reports;
            break;
        case Deed::Card:
            ++day.cards;
            break;
    }
}

void GameStatistics::Figures(int64_t time, int64_t gold, int64_t exp) {
    std::lock_guard lock(mutex_);
    // The first figures only set the baseline. Later ones add the signed change to the day, so
    // gold falling from 500 to 480 books -20. Unchanged figures leave days_ and latest_ alone.
    if (gold_ && exp_ && (gold != *gold_ || exp != *exp_)) {
        latest_ = std::max(latest_, time);
        Day& day = DayAt(time);
        day.gold += gold - *gold_;
        day.exp += exp - *exp_;
    }
    gold_ = gold;
    exp_ = exp;
}

// Never earlier than the latest event recorded, even if the clock reads less than the times the
// events carried.
int64_t GameStatistics::Now() const {
    return std::max(clock_->Now(), latest_);
}

GameStatistics::Day& GameStatistics::DayAt(int64_t time) {
    return days_[GameDay(rules_, time)];
}

GameStatistics::Car* GameStatistics::FindCar(int garageId) {
    for (Car& car : cars_) {
        if (car.garageId == garageId && !car.left) {
            return &car;
        }
    }
    return nullptr;
}

// Paid minutes of a parking that fall in a window, taken as the difference of two running totals.
// With an anchor of 1000 and a stop of 1150, windows cut at 1050 get 0 and 2 minutes. Rounding
// each piece alone would give 0 and 1 and lose a minute of the total.
int64_t GameStatistics::EarnedWithin(const Parking& parking, int64_t from, int64_t to) const {
    if (since_ == 0) {
        return 0;
    }
    // Whole minutes from the later of the parking and the account's first visit, as the
    // world pays whole minutes from the parking on.
    const int64_t anchor = std::max(since_, parking.start);
    auto minutesBy = [&](int64_t time) {
        const int64_t end = std::min(time, parking.stop);
        return end <= anchor ? 0 : (end - anchor) / 60;
    };
    return std::max<int64_t>(0, minutesBy(to) - minutesBy(from));
}

// Counts as if the car had earned from its arrival until it left, without gaps or the earning cap.
// It uses the same whole-minute differences as EarnedWithin, so windows add up here too.
int64_t GameStatistics::PossibleWithin(const Car& car, int64_t from, int64_t to) const {
    if (since_ == 0) {
        return 0;
    }
    const int64_t anchor = std::max(since_, car.arrived);
    // A car still in the garage has no end, so only the window limits it.
    const int64_t until = car.left.value_or(std::numeric_limits<int64_t>::max());
    auto minutesBy = [&](int64_t time) {
        const int64_t end = std::min(time, until);
        return end <= anchor ? 0 : (end - anchor) / 60;
    };
    return std::max<int64_t>(0, minutesBy(to) - minutesBy(from));
}

void GameStatistics::Close(Car& car, int64_t time) {
    if (!car.parked) {
        return;
    }
    Parking parking = *car.parked;
    // Once closed, the minutes live in earnedClosed. Clearing parked keeps Snapshot from adding
    // them a second time as a running parking.
    car.parked.reset();
    // A planned stop at the cap that has already passed is kept; otherwise the parking ends now.
    parking.stop = std::min(parking.stop, time);
    car.ended = Ended{parking, false};
    // The ended parking is remembered even when it earned nothing for the account, but minutes
    // from before the first visit are not booked.
    if (since_ == 0 || parking.stop <= since_) {
        return;
    }
    const int64_t first = GameDay(rules_, std::max(since_, parking.start));
    const int64_t last = GameDay(rules_, parking.stop);
    // Spreads the minutes over the game days the parking touched. They add up to the total booked
    // to the car below, because neighbouring days share their boundary.
    for (int64_t day = first; day <= last; ++day) {
        const int64_t start = DayStart(rules_, day);
        const int64_t minutes = EarnedWithin(parking, start, start + kDaySeconds);
        // A parking that stops exactly at a day's start has no minutes in that day, and no empty
        // entry is made for it.
        if (minutes > 0) {
            days_[day].earnedClosed += minutes;
        }
    }
    car.earnedClosed += EarnedWithin(parking, 0, parking.stop);
}

Json::Value GameStatistics::Snapshot() const {
    std::shared_ptr<GameWorld> world;
    {
        std::lock_guard lock(worldMutex_);
        world = world_.lock();
    }
    // Called with neither mutex held, so events the world reports while catching up can take
    // mutex_ in the methods above. Without a world the time is 0 and Now() decides below.
    const int64_t worldNow = world ? world->CatchUp() : 0;

    std::lock_guard lock(mutex_);
    const int64_t now = std::max(Now(), worldNow);
    Json::Value out(Json::objectValue);
    out["now"] = static_cast<Json::Int64>(now);
    out["account"] = account_;
    out["uid"] = uid_;
    out["since"] = static_cast<Json::Int64>(since_);

    Json::Value& calls = out["calls"];
    // Assigned explicitly so that an empty list is written as an object and not as null.
    calls = Json::Value(Json::objectValue);
    for (const auto& [name, count] : calls_) {
        calls[name] = static_cast<Json::Int64>(count);
    }
    out["callsTotal"] = static_cast<Json::Int64>(callsTotal_);
    out["logins"] = static_cast<Json::Int64>(opened_);
    Json::Value& faults = out["faults"];
    faults = Json::Value(Json::objectValue);
    for (const auto& [kind, count] : faults_) {
        faults[std::string(FaultName(kind))] = static_cast<Json::Int64>(count);
    }

    int64_t earnedTotal = 0;
    int64_t possibleTotal = 0;
    Json::Value& cars = out["cars"];
    cars = Json::Value(Json::arrayValue);
    for (const Car& car : cars_) {
        // Booked minutes plus those of a parking still running. A window from 0 means everything
        // since the anchor, cut off at now even if the planned stop lies ahead.
        const int64_t earned =
            car.earnedClosed + (car.parked ? EarnedWithin(*car.parked, 0, now) : 0);
        const int64_t possible = PossibleWithin(car, 0, now);
        Json::Value entry(Json::objectValue);
        entry["garageId"] = car.garageId;
        entry["model"] = car.modelId;
        entry["earnedMinutes"] = static_cast<Json::Int64>(earned);
        entry["possibleMinutes"] = static_cast<Json::Int64>(possible);
        entry["inGarage"] = !car.left.has_value();
        cars.append(std::move(entry));
        earnedTotal += earned;
        possibleTotal += possible;
    }
    out["earnedMinutes"] = static_cast<Json::Int64>(earnedTotal);
    out["possibleMinutes"] = static_cast<Json::Int64>(possibleTotal);
    // With nothing possible yet the share is 1.0, which also avoids dividing by zero.
    out["utilization"] =
        possibleTotal == 0 ? 1.0
                           : static_cast<double>(earnedTotal) / static_cast<double>(possibleTotal);

    Json::Value& losses = out["moveLosses"];
    losses = Json::Value(Json::objectValue);
    Json::Value& buckets = losses["buckets"];
    buckets = Json::Value(Json::arrayValue);
    int64_t lossMoves = 0;
    // Runs up to and including the number of bounds, since the last bucket is open-ended. Buckets
    // without moves are listed with 0, so the list has six entries.
    for (int bucket = 0; bucket <= static_cast<int>(std::size(kLossBounds)); ++bucket) {
        const auto found = moveLosses_.find(bucket);
        const int64_t count = found == moveLosses_.end() ? 0 : found->second;
        Json::Value entry(Json::objectValue);
        entry["lost"] = MoveLossBucketName(bucket);
        entry["moves"] = static_cast<Json::Int64>(count);
        buckets.append(std::move(entry));
        lossMoves += count;
    }
    losses["moves"] = static_cast<Json::Int64>(lossMoves);
    losses["lostSeconds"] = static_cast<Json::Int64>(moveLossSeconds_);
    losses["sentHomeMoves"] = static_cast<Json::Int64>(sentHomeMoves_);
    losses["sentHomeSeconds"] = static_cast<Json::Int64>(sentHomeSeconds_);

    Json::Value& days = out["days"];
    days = Json::Value(Json::arrayValue);
    std::optional<int64_t> first;
    if (!days_.empty()) {
        first = days_.begin()->first;
    }
    if (since_ != 0) {
        const int64_t sinceDay = GameDay(rules_, since_);
        // Starts at the earlier of the first recorded day and the first visit: calls can be
        // counted before the account opens the game, and cars can stand idle on days without an
        // entry.
        first = first ? std::min(*first, sinceDay) : sinceDay;
    }
    const int64_t today = GameDay(rules_, now);
    // With neither a recorded day nor a visit the start is tomorrow, so the list stays empty. Days
    // without an entry in between are still listed, with zero counts.
    for (int64_t day = first.value_or(today + 1); day <= today; ++day) {
        const int64_t start = DayStart(rules_, day);
        // Today ends at now, so its possible minutes don't include hours still to come.
        const int64_t end = std::min(start + kDaySeconds, now);
        auto found = days_.find(day);
        const Day counts = found == days_.end() ? Day{} : found->second;
        int64_t earned = counts.earnedClosed;
        int64_t possible = 0;
        for (const Car& car : cars_) {
            // Closed parkings are already in the day's earnedClosed; only the running one has to
            // be added.
            if (car.parked) {
                earned += EarnedWithin(*car.parked, start, end);
            }
            possible += PossibleWithin(car, start, end);
        }
        Json::Value entry(Json::objectValue);
        entry["day"] = static_cast<Json::Int64>(day);
        entry["date"] = DateOf(day);
        entry["calls"] = static_cast<Json::Int64>(counts.calls);
        entry["moves"] = static_cast<Json::Int64>(counts.moves);
        entry["tickets"] = static_cast<Json::Int64>(counts.tickets);
        entry["reports"] = static_cast<Json::Int64>(counts.reports);
        entry["cards"] = static_cast<Json::Int64>(counts.cards);
        entry["gold"] = static_cast<Json::Int64>(counts.gold);
        entry["exp"] = static_cast<Json::Int64>(counts.exp);
        entry["earnedMinutes"] = static_cast<Json::Int64>(earned);
        entry["possibleMinutes"] = static_cast<Json::Int64>(possible);
        days.append(std::move(entry));
    }
    return out;
}

// Everything comes from a single snapshot, so the figures of a row belong to the same moment.
// Moves and gold are kept per day only and are summed here.
Json::Value GameStatistics::Row() const {
    const Json::Value snapshot = Snapshot();
    Json::Value row(Json::objectValue);
    row["account"] = snapshot["account"];
    row["utilization"] = snapshot["utilization"];
    row["earnedMinutes"] = snapshot["earnedMinutes"];
    row["possibleMinutes"] = snapshot["possibleMinutes"];
    row["calls"] = snapshot["callsTotal"];
    Json::Int64 moves = 0;
    Json::Int64 gold = 0;
    for (const Json::Value& day : snapshot["days"]) {
        moves += day["moves"].asInt64();
        gold += day["gold"].asInt64();
    }
    row["moves"] = moves;
    row["gold"] = gold;
    row["logins"] = snapshot["logins"];
    return row;
}

}  // namespace kelvarin::sandbox
