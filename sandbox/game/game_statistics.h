#pragma once

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "faults.h"
#include "game/world_clock.h"
#include "game/world_rules.h"

namespace kelvarin::sandbox {

class GameWorld;

// What one account did in the game and how well its cars were parked: calls it made to the
// game's services (faulted ones included), the faults it met, per car the minutes it earned
// against the minutes it could have earned, and the same per game day. Fed by the world (under
// the world's lock) and by the server's answers; read with Snapshot(). Memory grows by one
// entry per game day and per car, never per request. Safe to use from several threads.
class GameStatistics {
public:
    // The things the account does that are counted per day.
    enum class Deed { Move, Ticket, Report, Card };

    // What one parking of a car cost against earning without a break: the seconds between the
    // moment its previous parking stopped earning and this one, and the part of a minute that
    // the previous parking's early end left unpaid.
    struct MoveLoss {
        int64_t time = 0;  // the new parking
        int garageId = 0;
        int64_t idleSeconds = 0;      // earning nothing before this parking
        int64_t roundingSeconds = 0;  // the unpaid part minute of the parking before
        bool sentHome = false;        // the previous parking ended by the car going home
        bool afterCap = false;        // ... by reaching the cap
        int64_t lostSeconds() const { return idleSeconds + roundingSeconds; }
    };
    // Called for every parking of a car that had one before, with the statistics' lock held:
    // it must not call back into the statistics.
    void SetMoveLossObserver(std::function<void(const MoveLoss&)> observer);

    GameStatistics(std::string account, WorldRules rules, std::shared_ptr<WorldClock> clock);
    GameStatistics(const GameStatistics&) = delete;
    GameStatistics& operator=(const GameStatistics&) = delete;

    // The platform account followed.
    const std::string& account() const { return account_; }

    // Everything as one JSON object (see the sandbox's --stats-port), brought up to the
    // world's time first.
    Json::Value Snapshot() const;
    // The snapshot in brief, one row of a fleet's table: account, utilization (with its
    // earned and possible minutes), calls, moves and gold gained, and logins (times the
    // account opened the game).
    Json::Value Row() const;

    // The world the snapshot brings up to date before it is taken; held weakly.
    void AttachWorld(std::weak_ptr<GameWorld> world);

    // ---- fed by the server: one request to the game's services, by its call name ----
    void Call(const std::string& name, std::optional<FaultKind> fault);

    // ---- fed by the world, times in the game's seconds ----
    void Follow(const std::string& uid);
    void Opened(int64_t time);  // the account opened the game
    void CarArrived(int garageId, int modelId, int64_t time);
    void CarLeft(int garageId, int64_t time);
    // The car was parked where the game pays for it (pays) or not.
    void Parked(int garageId, int64_t time, bool pays);
    void WentHome(int garageId, int64_t time);
    void Did(Deed deed, int64_t time);
    // The account's gold and experience after something changed them.
    void Figures(int64_t time, int64_t gold, int64_t exp);

private:
    struct Parking {
        int64_t start = 0;  // when the car was parked
        int64_t stop = 0;   // when it stops earning: the cap, or when it went home earlier
    };
    // How the last parking of a car ended, for the loss of the next one.
    struct Ended {
        Parking parking;
        bool sentHome = false;
    };
    struct Car {
        int garageId = 0;
        int modelId = 0;
        int64_t arrived = 0;
        std::optional<int64_t> left;
        int64_t earnedClosed = 0;  // minutes of parkings that are over, since `since`
        std::optional<Parking> parked;
        std::optional<Ended> ended;
    };
    struct Day {
        int64_t calls = 0;
        int64_t moves = 0;
        int64_t tickets = 0;
        int64_t reports = 0;
        int64_t cards = 0;
        int64_t gold = 0;
        int64_t exp = 0;
        int64_t earnedClosed = 0;
    };

    int64_t Now() const;  // the latest time seen, or the clock's when it is later
    Day& DayAt(int64_t time);
    Car* FindCar(int garageId);
    // Minutes a parking earns inside [from, to), counted as the world counts them.
    int64_t EarnedWithin(const Parking& parking, int64_t from, int64_t to) const;
    int64_t PossibleWithin(const Car& car, int64_t from, int64_t to) const;
    void Close(Car& car, int64_t time);
    void CountMoveLoss(const Car& car, int64_t time);

    const std::string account_;
    const WorldRules rules_;
    const std::shared_ptr<WorldClock> clock_;
    mutable std::mutex worldMutex_;
    std::weak_ptr<GameWorld> world_;

    mutable std::mutex mutex_;
    std::string uid_;
    int64_t since_ = 0;
    int64_t latest_ = 0;
    std::map<std::string, int64_t> calls_;
    int64_t callsTotal_ = 0;
    int64_t opened_ = 0;
    std::map<FaultKind, int64_t> faults_;
    std::vector<Car> cars_;
    std::map<int64_t, Day> days_;
    std::optional<int64_t> gold_;
    std::optional<int64_t> exp_;
    // Parkings by the seconds they lost (MoveLossBucket), and the sum.
    std::map<int, int64_t> moveLosses_;
    int64_t moveLossSeconds_ = 0;
    int64_t sentHomeMoves_ = 0;
    int64_t sentHomeSeconds_ = 0;
    std::function<void(const MoveLoss&)> moveLossObserver_;
};

}  // namespace kelvarin::sandbox
