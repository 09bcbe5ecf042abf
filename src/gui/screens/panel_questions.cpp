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

// The question goes to the panel's thread, which asks it in a prompt of its own or hands it to
// the window's queue of prompts; the engine waits only for the reply, which may come later.
void PanelQuestions::AskCaptcha(const CaptchaRequest& request, Reply reply) {
    Tell(notify::NoticeEvent::kPersonNeeded, request.uin,
         "a captcha to sign in again, on the desktop");
    PersonQuestion question;
    question.uin = request.uin;
    question.kind = PersonQuestion::Kind::kCaptcha;
    question.captcha = request;
    question.reply = TellingReply(request.uin, std::move(reply));
    caller_.Post([this, question = std::move(question)]() mutable {
        panel_.AskPerson(std::move(question));
    });
}

void PanelQuestions::AskPassword(std::uint32_t uin, Reply reply) {
    Tell(notify::NoticeEvent::kPersonNeeded, uin, "the password to sign in again, on the desktop");
    PersonQuestion question;
    question.uin = uin;
    question.kind = PersonQuestion::Kind::kPassword;
    question.reply = TellingReply(uin, std::move(reply));
    caller_.Post([this, question = std::move(question)]() mutable {
        panel_.AskPerson(std::move(question));
    });
}

PersonQuestion::Reply PanelQuestions::TellingReply(std::uint32_t uin, Reply reply) {
    return [this, uin, reply = std::move(reply)](std::optional<std::string> answer) {
        if (answer) {
            Tell(notify::NoticeEvent::kPersonNoLongerNeeded, uin, "answered on the desktop");
        }
        reply(std::move(answer));
    };
}

}  // namespace kelvarin::gui
