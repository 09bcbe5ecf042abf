#pragma once

#include <QWidget>
#include <filesystem>
#include <functional>

#include "base/clock.h"
#include "gui/screens/person_question.h"
#include "gui/shell/question_queue.h"
#include "settings/app_config.h"

namespace kelvarin::gui {

class AlertSound;
class PowerOff;

// What the prompts of the accounts' questions use beside the question itself.
struct QuestionPromptParts {
    std::filesystem::path folder;  // the settings folder, for the alert sound
    AlertSound* sound = nullptr;
    PowerOff* powerOff = nullptr;
    Clock* personClock = nullptr;  // real seconds, for the countdowns
    const AppConfig* config = nullptr;
    // Ends the program: a captcha left unanswered where the window plays one account.
    std::function<void()> endProgram;
};

// The prompt for a question of an account of the main window `window`: the captcha dialog,
// with the image from the account's own session, or the password prompt. Where the window
// plays several accounts, leaving the captcha prompt gives up that account's sign-in only;
// where it plays one, the program ends, as it always has.
QuestionPrompt MakeQuestionPrompt(const PersonQuestion& question, QWidget* window,
                                  const QuestionPromptParts& parts);

}  // namespace kelvarin::gui
