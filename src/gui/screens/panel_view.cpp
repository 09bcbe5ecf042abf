/*
 * Forwards the engine's display calls to the panel, each wrapped in a lambda that caller_ runs on
 * the panel's thread. The lambdas capture arguments and results by reference, which is valid only
 * because Call does not return before the lambda has run. The two sign-in prompts also bring back
 * an answer, and surround the wait for it with notices sent by Tell.
 */
#include "gui/screens/panel_view.h"

#include <ctime>

#include "gui/common/gui_caller.h"
#include "gui/screens/game_panel.h"

namespace kelvarin::gui {

void PanelView::AddLog(const std::string& message) {
    caller_.Call([&] { panel_.AddLog(message); });
}

void PanelView::ShowUserInfo(const Friend& userInfo) {
    caller_.Call([&] { panel_.ShowUserInfo(userInfo); });
}

void PanelView::ShowScene(const Park& scene, bool own) {
    caller_.Call([&] { panel_.ShowScene(scene, own); });
}

void PanelView::ShowFriends(const FriendList& friends) {
    caller_.Call([&] { panel_.ShowFriends(friends); });
}

void PanelView::ShowCarList(const CarList& cars, std::int64_t serverNow) {
    caller_.Call([&] { panel_.ShowCarList(cars, serverNow); });
}

void PanelView::UpdateCarRow(const Car& car, std::int64_t serverNow) {
    caller_.Call([&] { panel_.UpdateCarRow(car, serverNow); });
}

void PanelView::ShowEarnings(const CarList& cars, const Park& ownScene, std::int64_t serverNow) {
    caller_.Call([&] { panel_.ShowEarnings(cars, ownScene, serverNow); });
}

void PanelView::MarkReportTargets(const std::map<std::string, const Friend*>& targets) {
    caller_.Call([&] { panel_.MarkReportTargets(targets); });
}

// The prompts are modal on the panel's thread; the engine waits for the answer meanwhile.
void PanelView::Tell(notify::NoticeEvent event, std::uint32_t uin, const std::string& reason) {
    if (notices_ == nullptr) {
        return;
    }
    notify::Notice notice;
    notice.event = event;
    notice.account = uin;
    notice.reason = reason;
    // Wall-clock time, in seconds since the epoch.
    notice.time = static_cast<std::int64_t>(std::time(nullptr));
    notices_->Post(notice);
}

std::optional<std::string> PanelView::RequestCaptcha(const CaptchaRequest& request) {
    // Sent before the prompt, because Call blocks until somebody has dealt with it.
    Tell(notify::NoticeEvent::kPersonNeeded, request.uin,
         "a captcha to sign in again, on the desktop");
    std::optional<std::string> answer;
    caller_.Call([&] { answer = panel_.OnSessionCaptcha(request); });
    // A cancelled prompt gives no answer, so no second notice goes out. An empty string that was
    // entered still counts as an answer.
    if (answer) {
        Tell(notify::NoticeEvent::kPersonNoLongerNeeded, request.uin, "answered on the desktop");
    }
    return answer;
}

std::optional<std::string> PanelView::RequestLogin(std::uint32_t uin) {
    Tell(notify::NoticeEvent::kPersonNeeded, uin, "the password to sign in again, on the desktop");
    std::optional<std::string> answer;
    // The lambda fills the local variable from the panel's thread; it may be read as soon as Call
    // is back.
    caller_.Call([&] { answer = panel_.OnSessionLogin(uin); });
    if (answer) {
        Tell(notify::NoticeEvent::kPersonNoLongerNeeded, uin, "answered on the desktop");
    }
    return answer;
}

}  // namespace kelvarin::gui
