#include "gui/screens/panel_questions.h"

#include <ctime>
#include <utility>

#include "gui/common/gui_caller.h"
#include "gui/screens/game_panel.h"

namespace kelvarin::gui {

void PanelQuestions::Tell(notify::NoticeEvent event, std::uint32_t uin, const std::string& reason) {
    if (notices_ == nullptr) {
        return;
    }
    notify::Notice notice;
    notice.event = event;
    notice.account = uin;
    notice.reason = reason;
    notice.time = static_cast<std::int64_t>(std::time(nullptr));
    notices_->Post(notice);
}

// The prompts are modal on the panel's thread; the engine waits for the reply meanwhile.
void PanelQuestions::AskCaptcha(const CaptchaRequest& request, Reply reply) {
    Tell(notify::NoticeEvent::kPersonNeeded, request.uin,
         "a captcha to sign in again, on the desktop");
    caller_.Post([this, request, reply = std::move(reply)] {
        std::optional<std::string> answer = panel_.OnSessionCaptcha(request);
        if (answer) {
            Tell(notify::NoticeEvent::kPersonNoLongerNeeded, request.uin,
                 "answered on the desktop");
        }
        reply(std::move(answer));
    });
}

void PanelQuestions::AskPassword(std::uint32_t uin, Reply reply) {
    Tell(notify::NoticeEvent::kPersonNeeded, uin, "the password to sign in again, on the desktop");
    caller_.Post([this, uin, reply = std::move(reply)] {
        std::optional<std::string> answer = panel_.OnSessionLogin(uin);
        if (answer) {
            Tell(notify::NoticeEvent::kPersonNoLongerNeeded, uin, "answered on the desktop");
        }
        reply(std::move(answer));
    });
}

}  // namespace kelvarin::gui
