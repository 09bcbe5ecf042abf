// The engine's side of the earnings history: one file per account in the settings folder.
#include "engine/game_engine.h"

namespace kelvarin {

void GameEngine::LoadEarnings() {
    const std::uint32_t uin = account_.Snapshot().uin;
    const std::filesystem::path folder = uin != 0 ? account_.folder() : std::filesystem::path{};
    earningsFile_ = folder.empty() ? folder : EarningsHistoryFile(folder, uin);
    if (earningsFile_.empty()) {
        earnings_ = EarningsHistory{};
        return;
    }
    if (LoadEarningsHistory(earningsFile_, earnings_) == HistoryLoad::kCorrupt) {
        // Written over at once, so that the chart and the table stop tripping on it too.
        SaveEarningsHistory(earningsFile_, earnings_);
        Log("收益记录文件已损坏, 已重新开始记录.", LogLevel::kError);
    }
    earnings_.KeepWindowAround(clock_.NowSeconds());
}

void GameEngine::RecordEarning(EarningEvent event, std::int32_t goldGain, std::int32_t expGain) {
    earnings_.Record(clock_.NowSeconds(), event, goldGain, expGain);
    if (counters_ != nullptr) {
        counters_->CountEarning(event, goldGain, expGain);
    }
    if (!earningsFile_.empty()) {
        SaveEarningsHistory(earningsFile_, earnings_);
    }
}

}  // namespace kelvarin
