#pragma once

#include <cstdint>
#include <string>

#include "engine/person_questions.h"
#include "gui/screens/person_question.h"
#include "notify/notifier.h"

namespace kelvarin::gui {

class GamePanel;
class GuiCaller;

// The engine's questions to a person, asked by the game panel: each is handed to the panel's
// thread, which opens the prompt and replies once it is answered or closed. The engine goes
// on at once; it waits only for the reply.
class PanelQuestions final : public PersonQuestions {
public:
    PanelQuestions(GuiCaller& caller, GamePanel& panel) : caller_(caller), panel_(panel) {}

    void AskCaptcha(const CaptchaRequest& request, Reply reply) override;
    void AskPassword(std::uint32_t uin, Reply reply) override;

    // Who is told, wherever they are, that the prompt waits for a person, and when it was
    // answered. Set before the engine starts; null: nobody.
    void SetNoticeSender(notify::Notifier* notifier) { notices_ = notifier; }

private:
    void Tell(notify::NoticeEvent event, std::uint32_t uin, const std::string& reason);
    // The engine's reply, after telling that the person answered when they did.
    PersonQuestion::Reply TellingReply(std::uint32_t uin, Reply reply);

    notify::Notifier* notices_ = nullptr;
    GuiCaller& caller_;
    GamePanel& panel_;
};

}  // namespace kelvarin::gui
