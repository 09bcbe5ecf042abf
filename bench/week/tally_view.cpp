#include "tally_view.h"

namespace kelvarin::week {

void TallyView::WriteTo(std::ostream* out, std::function<std::string()> stamp) {
    std::lock_guard lock(mutex_);
    out_ = out;
    stamp_ = std::move(stamp);
}

size_t TallyView::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

void TallyView::Note(const std::string& text) {
    std::lock_guard lock(mutex_);
    if (out_ != nullptr) {
        *out_ << (stamp_ ? stamp_() : std::string{}) << " # " << text << '\n';
    }
}

void TallyView::AddLog(const std::string& message) {
    std::lock_guard lock(mutex_);
    ++lines_;
    if (out_ != nullptr) {
        *out_ << (stamp_ ? stamp_() : std::string{}) << ' ' << message << '\n';
    }
}

void TallyView::ShowUserInfo(const Friend& /*userInfo*/) {}
void TallyView::ShowScene(const Park& /*scene*/, bool /*own*/) {}
void TallyView::ShowFriends(const FriendList& /*friends*/) {}
void TallyView::ShowCarList(const CarList& /*cars*/, std::int64_t /*serverNow*/) {}
void TallyView::UpdateCarRow(const Car& /*car*/, std::int64_t /*serverNow*/) {}
void TallyView::ShowEarnings(const CarList& /*cars*/, const Park& /*ownScene*/,
                             std::int64_t /*serverNow*/) {}
void TallyView::MarkReportTargets(const std::map<std::string, const Friend*>& /*targets*/) {}

}  // namespace kelvarin::week
