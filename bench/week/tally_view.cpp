/*
 * Writes stamped lines to one optional stream; a single mutex guards the stream, the stamp and the
 * count.
 */
#include "tally_view.h"

namespace kelvarin::week {

// The stamp is later called with the mutex held, so it must not call back into this view; a null
// stream turns writing off.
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

}  // namespace kelvarin::week
