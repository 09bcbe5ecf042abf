#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "engine/log_event.h"
#include "game/records.h"

namespace kelvarin {

// The game panel's display operations, called by the engine on its own thread. Each call is
// synchronous: the engine waits until the view has done it. A windowed view carries the call
// to its user-interface thread and waits; whoever waits for the engine to end must keep
// serving these calls meanwhile (GameEngine::WaitForEnd), or the two wait for each other.
//
// The records passed belong to the engine and are valid only during the call. serverNow is
// the game server's time of the engine's clock, for the elapsed-time columns.
// The platform wants a captcha before it signs the account in again.
struct CaptchaRequest {
    std::uint32_t uin = 0;
    std::string captchaType;  // as the account check named it; a prompt may fetch another image
    std::string image;        // the image fetched for this login; empty when none could be
};

class EngineView {
public:
    virtual ~EngineView() = default;

    // One log line, without its time stamp.
    virtual void AddLog(const std::string& message) = 0;
    // The same line with its level and the event's figures; a view that shows only the text
    // leaves it to AddLog.
    virtual void AddLogEvent(const LogEvent& event) { AddLog(event.message); }
    // The user's figures; the view also keeps the user's name as the account's nick.
    virtual void ShowUserInfo(const Friend& userInfo) = 0;
    // One park's places; own: it is the user's own park.
    virtual void ShowScene(const Park& scene, bool own) = 0;
    virtual void ShowFriends(const FriendList& friends) = 0;
    virtual void ShowCarList(const CarList& cars, std::int64_t serverNow) = 0;
    virtual void UpdateCarRow(const Car& car, std::int64_t serverNow) = 0;
    // The earned-gold and time columns of the cars and of the own park's places.
    virtual void ShowEarnings(const CarList& cars, const Park& ownScene,
                              std::int64_t serverNow) = 0;
    // Friends to mark or unmark as report targets, by uid; a null record leaves its row as it is.
    virtual void MarkReportTargets(const std::map<std::string, const Friend*>& targets) = 0;

    // The engine signs in again after the platform ended its session and needs a person; it
    // waits for the answer. A view with nobody to ask answers nothing, and the engine then
    // stops signing in by itself until it is started again.
    // The captcha's answer.
    virtual std::optional<std::string> RequestCaptcha(const CaptchaRequest& /*request*/) {
        return std::nullopt;
    }
    // No password hash is remembered, or the platform refused it: the account's password.
    virtual std::optional<std::string> RequestLogin(std::uint32_t /*uin*/) { return std::nullopt; }
};

}  // namespace kelvarin
