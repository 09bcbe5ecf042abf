#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "game/records.h"

namespace kelvarin {

// The game panel's display operations, called by the engine on its own thread. Each call is
// synchronous: the engine waits until the view has done it. A windowed view carries the call
// to its user-interface thread and waits; whoever waits for the engine to end must keep
// serving these calls meanwhile (LogicTrellvox::WaitForEnd), or the two wait for each other.
//
// The records passed belong to the engine and are valid only during the call. serverNow is
// the game server's time of the engine's clock, for the elapsed-time columns.
class EngineView {
public:
    virtual ~EngineView() = default;

    // One log line, without its time stamp.
    virtual void AddLog(const std::string& message) = 0;
    // The user's figures; the view also keeps the user's name as the account's nick.
    virtual void ShowUserInfo(const _tagFriend& userInfo) = 0;
    // One park's places; own: it is the user's own park.
    virtual void ShowScene(const _tagScene& scene, bool own) = 0;
    virtual void ShowFriends(const FriendList& friends) = 0;
    virtual void ShowCarList(const CarList& cars, std::int64_t serverNow) = 0;
    virtual void UpdateCarRow(const _tagCar& car, std::int64_t serverNow) = 0;
    // The earned-gold and time columns of the cars and of the own park's places.
    virtual void ShowEarnings(const CarList& cars, const _tagScene& ownScene,
                              std::int64_t serverNow) = 0;
    // Friends to mark or unmark as report targets, by uid; a null record leaves its row as it is.
    virtual void MarkReportTargets(const std::map<std::string, const _tagFriend*>& targets) = 0;
};

}  // namespace kelvarin
