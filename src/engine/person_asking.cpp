#include <memory>

#include "engine/game_engine.h"

namespace kelvarin {

// The question goes out one way and the engine waits for nothing but the answer: whoever asks
// the person (a window, a terminal) is never waited on, and a stop or quit ends the wait.
std::optional<std::string> GameEngine::AskPerson(
    const std::function<void(PersonQuestions&, PersonQuestions::Reply)>& ask) {
    if (questions_ == nullptr) {
        return std::nullopt;
    }
    auto answer = std::make_shared<PendingAnswer>();
    {
        std::lock_guard lock(questionMutex_);
        if (questionsEnded_) {
            return std::nullopt;
        }
        pendingAnswer_ = answer;
    }
    ask(*questions_,
        [answer](std::optional<std::string> given) { answer->Fill(std::move(given)); });
    std::optional<std::string> given = answer->Wait();
    std::lock_guard lock(questionMutex_);
    pendingAnswer_.reset();
    return given;
}

void GameEngine::EndQuestion(bool quitting) {
    std::lock_guard lock(questionMutex_);
    questionsEnded_ = questionsEnded_ || quitting;
    if (pendingAnswer_) {
        pendingAnswer_->GiveUp();
    }
}

}  // namespace kelvarin
