#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "engine/engine_view.h"

namespace kelvarin::gui {

class DialogTrellvox;
class GuiCaller;

// The game panel as the engine sees it: each display call is carried to the panel's thread
// and the engine waits until the panel has done it, so the records it hands over stay valid
// for the whole call.
class PanelView final : public EngineView {
public:
    PanelView(GuiCaller& caller, DialogTrellvox& panel) : caller_(caller), panel_(panel) {}

    void AddLog(const std::string& message) override;
    void ShowUserInfo(const _tagFriend& userInfo) override;
    void ShowScene(const _tagScene& scene, bool own) override;
    void ShowFriends(const FriendList& friends) override;
    void ShowCarList(const CarList& cars, std::int64_t serverNow) override;
    void UpdateCarRow(const _tagCar& car, std::int64_t serverNow) override;
    void ShowEarnings(const CarList& cars, const _tagScene& ownScene,
                      std::int64_t serverNow) override;
    void MarkReportTargets(const std::map<std::string, const _tagFriend*>& targets) override;
    std::optional<std::string> RequestCaptcha(const CaptchaRequest& request) override;
    std::optional<std::string> RequestLogin(std::uint32_t uin) override;

private:
    GuiCaller& caller_;
    DialogTrellvox& panel_;
};

}  // namespace kelvarin::gui
