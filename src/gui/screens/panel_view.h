#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "engine/engine_view.h"
#include "notify/notifier.h"

namespace kelvarin::gui {

class GamePanel;
class GuiCaller;

// The game panel as the engine sees it: each display call is carried to the panel's thread
// and the engine waits until the panel has done it, so the records it hands over stay valid
// for the whole call.
class PanelView final : public EngineView {
public:
    PanelView(GuiCaller& caller, GamePanel& panel) : caller_(caller), panel_(panel) {}

    void AddLog(const std::string& message) override;
    void ShowUserInfo(const Friend& userInfo) override;
    void ShowScene(const Park& scene, bool own) override;
    void ShowFriends(const FriendList& friends) override;
    void ShowCarList(const CarList& cars, std::int64_t serverNow) override;
    void UpdateCarRow(const Car& car, std::int64_t serverNow) override;
    void ShowEarnings(const CarList& cars, const Park& ownScene, std::int64_t serverNow) override;
    void MarkReportTargets(const std::map<std::string, const Friend*>& targets) override;
    std::optional<std::string> RequestCaptcha(const CaptchaRequest& request) override;
    std::optional<std::string> RequestLogin(std::uint32_t uin) override;

    // Who is told, wherever they are, that the prompt waits for a person, and when it was
    // answered. Set before the engine starts; null: nobody.
    void SetNoticeSender(notify::Notifier* notifier) { notices_ = notifier; }

private:
    void Tell(notify::NoticeEvent event, std::uint32_t uin, const std::string& reason);

    notify::Notifier* notices_ = nullptr;
    GuiCaller& caller_;
    GamePanel& panel_;
};

}  // namespace kelvarin::gui
