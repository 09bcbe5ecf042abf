/*
 * Forwards a test's calls to one GameEngine's own state and steps, checking on every call that the
 * caller counts as the engine thread. The state accessors hand back references into the engine,
 * not copies, so what a test writes through them is what the next step works on. The steps run to
 * their end on the calling thread and pass the engine's own return value back. No lock is taken
 * anywhere here, so the thread check is what keeps the two uses apart.
 */
#pragma once

#include <json/value.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/engine_inspector.h"
#include "engine/game_engine.h"

namespace kelvarin {

// The tests' way into an engine whose thread does not run: the state to seed before a step,
// and the engine-thread steps themselves, run one by one on the test's thread. Reading what a
// step did goes through EngineInspector (Inspect).
class EngineTestAccess {
public:
    // Only binds the reference; the thread is checked at each later call, not here.
    explicit EngineTestAccess(GameEngine& engine) : engine_(engine) {}

    // ---- State to seed ----
    GameApi& game() { return Checked().game; }
    std::string& myUid() { return Checked().myUid; }
    Friend& userInfo() { return Checked().userInfo; }
    CarList& carTypeList() { return Checked().carTypeList; }
    CarTypeById& carTypeById() { return Checked().carTypeById; }
    MessageByCode& messageByCode() { return Checked().messageByCode; }
    FriendList& friendList() { return Checked().friendList; }
    // The mapped pointers own nothing, so a Friend seeded here must be kept alive elsewhere for as
    // long as its entry can be looked up.
    std::unordered_map<std::string, Friend*>& friendsByUid() { return Checked().friendsByUid; }
    CarList& myCars() { return Checked().myCars; }
    Park& myPark() { return Checked().myPark; }
    ScheduledActionList& scheduledActions() { return Checked().scheduledActions; }
    std::vector<std::string>& reportCandidates() { return Checked().reportCandidates; }
    ParkSearchCursor& parkSearch() { return Checked().parkSearch; }

    // ---- Engine-thread steps ----
    void StartTimers() { Checked().StartTimers(); }
    void StopTimers() { Checked().StopTimers(); }
    void RunDueActions() { Checked().RunDueActions(); }
    // Taken by value, so the test gives up ownership; a record it wants to look at afterwards has
    // to be reached some other way than through its old unique_ptr.
    void QueueAction(std::unique_ptr<ScheduledAction> record) {
        Checked().QueueAction(std::move(record));
    }
    bool RemoveCarActions(const Car* car) { return Checked().RemoveCarActions(car); }
    bool CheckAnswer(const Json::Value& answer) { return Checked().CheckAnswer(answer); }
    void LoadGameConfig() { Checked().LoadGameConfig(); }
    GameEngine::GameSignInResult GameSignIn() { return Checked().GameSignIn(); }
    void RefreshUser() { Checked().RefreshUser(); }
    void EarningsTick() { Checked().EarningsTick(); }
    void DailyChores() { Checked().DailyChores(); }
    void LoadMyCars() { Checked().LoadMyCars(); }
    bool CheckMyCars() { return Checked().CheckMyCars(); }
    bool ScheduleMove(Car* car, bool again) { return Checked().ScheduleMove(car, again); }
    // The Park comes back by value, so changing the result leaves the engine's records alone.
    std::optional<Park> FindParkingFriend(const std::string& lastPark) {
        return Checked().FindParkingFriend(lastPark);
    }
    void MoveCar(Car* car) { Checked().MoveCar(car); }
    void MoveAllCars() { Checked().MoveAllCars(); }
    void FetchReportCandidates() { Checked().FetchReportCandidates(); }
    void RefreshReportCandidates() { Checked().RefreshReportCandidates(); }
    void ReportSweep() { Checked().ReportSweep(); }
    void OneKeyReport() { Checked().OneKeyReport(); }
    void HourlyReport() { Checked().HourlyReport(); }
    void TicketAll() { Checked().TicketAll(); }
    void TicketCar(size_t index) { Checked().TicketCar(index); }
    void AutoTicket() { Checked().AutoTicket(); }
    void AntiTicketCardCheck() { Checked().AntiTicketCardCheck(); }
    void Log(const std::string& text) { Checked().Log(text); }

private:
    // Checks when an accessor is called, not when the reference it returned is used, so a
    // reference kept after the engine's thread starts is no longer covered. With NDEBUG defined
    // the assert is compiled out and only the forwarding remains.
    GameEngine& Checked() {
        assert(engine_.OnEngineThread());
        return engine_;
    }

    // Not owned: the engine must outlive this object.
    GameEngine& engine_;
};

// The returned object can be a temporary, as in Access(engine).myCars(), because the reference
// obtained points into the engine and not into the temporary.
inline EngineTestAccess Access(GameEngine& engine) {
    return EngineTestAccess(engine);
}

}  // namespace kelvarin
