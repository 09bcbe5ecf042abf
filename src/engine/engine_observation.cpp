// The engine's side of its counters: what it tells an observer on another thread.
#include <cassert>

#include "engine/game_engine.h"
#include "game/answer_envelope.h"

namespace kelvarin {

void GameEngine::SetCounters(EngineCounters* counters) {
    assert(!started_);
    counters_ = counters;
    if (counters_ == nullptr) {
        game.callObserver = nullptr;
        return;
    }
    game.callObserver = [this](GameApi::CallKind kind, const std::string* answer) {
        ObserveCall(kind, answer);
    };
}

EngineState GameEngine::ObservedState() const {
    if (personNeeded_) {
        return EngineState::kWaitingForPerson;
    }
    if (exiting_) {
        return EngineState::kStopped;
    }
    if (renewing_ || sessionLost_) {
        return EngineState::kRenewing;
    }
    if (signedIn_) {
        return runWhenSignedIn_ ? EngineState::kPlaying : EngineState::kPaused;
    }
    // Not signed in to the game: trying to, unless the user paused with no try pending.
    return !runWhenSignedIn_ && signInRetryDelay_ == 0 ? EngineState::kPaused
                                                       : EngineState::kSigningIn;
}

void GameEngine::PublishState() {
    if (counters_ == nullptr) {
        return;
    }
    const std::int64_t now = ServerTime();
    std::int64_t earning = 0;
    for (const auto& car : myCars) {
        // Parked in a friend's park ("0": at home) and not yet at the earnings cap.
        if (car && !car->nowPark.empty() && car->nowPark != "0" && now >= car->parkTime &&
            now - car->parkTime < kEarningCapSeconds) {
            ++earning;
        }
    }
    counters_->Publish(ObservedState(), !exiting_, relogins_,
                       static_cast<std::int64_t>(scheduledActions.size()),
                       static_cast<std::int64_t>(myCars.size()), earning);
}

void GameEngine::ObserveCall(GameApi::CallKind kind, const std::string* answer) {
    if (answer == nullptr) {
        counters_->CountCall(CallResult::kTransport);
        return;
    }
    if (kind == GameApi::CallKind::kScript) {
        counters_->CountCall(CallResult::kOk);
        return;
    }
    AnswerEnvelope envelope;
    if (!ParseAnswer(*answer, envelope)) {
        counters_->CountUnreadableAnswer();
        return;
    }
    counters_->CountCall(envelope.ok() ? CallResult::kOk : CallResult::kError, envelope.mc);
}

}  // namespace kelvarin
