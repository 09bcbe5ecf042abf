#pragma once

#include <cassert>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/game_engine.h"

namespace kelvarin {

// A read-only look at an engine's game state, for tests and the bench; the program itself
// never reads it from outside. It reads on the engine thread (inside work handed over with
// RunOnEngine), or while no engine thread runs; debug builds assert that.
class EngineInspector {
public:
    explicit EngineInspector(const GameEngine& engine) : engine_(engine) {}

    const GameApi& game() const { return Checked().game; }
    const std::string& myUid() const { return Checked().myUid; }
    const Friend& userInfo() const { return Checked().userInfo; }
    const CarList& carTypeList() const { return Checked().carTypeList; }
    const CarTypeById& carTypeById() const { return Checked().carTypeById; }
    const MessageByCode& messageByCode() const { return Checked().messageByCode; }
    const FriendList& friendList() const { return Checked().friendList; }
    const std::unordered_map<std::string, Friend*>& friendsByUid() const {
        return Checked().friendsByUid;
    }
    const CarList& myCars() const { return Checked().myCars; }
    const Park& myPark() const { return Checked().myPark; }
    const Park& shownPark() const { return Checked().shownPark; }
    const ScheduledActionList& scheduledActions() const { return Checked().scheduledActions; }
    const std::vector<std::string>& reportCandidates() const { return Checked().reportCandidates; }
    const ParkSearchCursor& parkSearch() const { return Checked().parkSearch; }
    const EarningsHistory& earnings() const { return Checked().earnings_; }

    bool SignedIn() const { return Checked().signedIn_; }
    // Ended sessions the engine has signed in again after.
    int ReloginCount() const { return Checked().relogins_; }
    // Whether re-login stopped for a person (a refused question, a wrong password).
    bool PersonNeeded() const { return Checked().personNeeded_; }
    // The game server's time on the engine's clock.
    std::int64_t ServerTime() const { return engine_.ServerTime(); }
    // See GameEngine::OpenToOthersFrom.
    std::int64_t OpenToOthersFrom(std::int64_t since) const {
        return Checked().OpenToOthersFrom(since);
    }

private:
    const GameEngine& Checked() const {
        assert(engine_.OnEngineThread());
        return engine_;
    }

    const GameEngine& engine_;
};

inline EngineInspector Inspect(const GameEngine& engine) {
    return EngineInspector(engine);
}

}  // namespace kelvarin
