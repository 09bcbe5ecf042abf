/*
 * Carries display calls from the engine to the panel's thread through one queue guarded by mutex_.
 * Each Show call packs its data into an Update, and Tell drops or merges what the new update makes
 * obsolete, appends it and posts Apply if none is on its way. Apply takes the whole queue at once
 * and plays it on the panel.
 */
#include "gui/screens/panel_display.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "engine/log_line.h"
#include "gui/common/gui_caller.h"
#include "gui/screens/game_panel.h"

namespace kelvarin::gui {

void PanelDisplay::AddLog(const std::string& message) {
    Update update{Kind::kLog, 0, {}, {}, {}};
    update.lines.push_back(LogLine(clock_.Now(), message));
    Tell(std::move(update));
}

void PanelDisplay::ShowUserInfo(const Friend& userInfo) {
    Tell({Kind::kUserInfo, 0, {}, {}, [userInfo](GamePanel& panel) {
              panel.ShowUserInfo(userInfo);
          }});
}

void PanelDisplay::ShowPark(const Park& park, bool own) {
    Tell({Kind::kPark, 0, {}, {}, [park, own](GamePanel& panel) { panel.ShowPark(park, own); }});
}

void PanelDisplay::ShowFriends(const FriendList& friends) {
    // std::function copies its callable along with itself; the shared pointer lets such copies
    // share one list.
    auto copy = std::make_shared<const FriendList>(CopyRecords(friends));
    Tell({Kind::kFriends, 0, {}, {}, [copy](GamePanel& panel) { panel.ShowFriends(*copy); }});
}

void PanelDisplay::ShowCarList(const CarList& cars, std::int64_t serverNow) {
    auto copy = std::make_shared<const CarList>(CopyRecords(cars));
    Tell({Kind::kCars, 0, {}, {}, [copy, serverNow](GamePanel& panel) {
              panel.ShowCarList(*copy, serverNow);
          }});
}

void PanelDisplay::UpdateCarRow(const Car& car, std::int64_t serverNow) {
    Tell({Kind::kCarRow, car.carId, {}, {}, [car, serverNow](GamePanel& panel) {
              panel.UpdateCarRow(car, serverNow);
          }});
}

void PanelDisplay::ShowEarnings(const CarList& cars, const Park& ownPark, std::int64_t serverNow) {
    auto copy = std::make_shared<const CarList>(CopyRecords(cars));
    // Carries its own copy of the cars, so it stays complete even if a car list waiting beside it
    // is replaced.
    Tell({Kind::kEarnings, 0, {}, {}, [copy, ownPark, serverNow](GamePanel& panel) {
              panel.ShowEarnings(*copy, ownPark, serverNow);
          }});
}

void PanelDisplay::MarkReportTargets(const ReportMarks& marks) {
    // `show` stays empty for marks and log lines, which Apply hands over from their own fields; a
    // kind without its own case there must fill it, as calling an empty std::function throws.
    Tell({Kind::kMarks, 0, {}, marks, {}});
}

// While the lock is free, a queue that is not empty implies that applyPosted_ is true. The early
// return for log lines relies on this, so the queue and the flag must change under the same lock.
void PanelDisplay::Tell(Update update) {
    bool post = false;
    {
        std::lock_guard lock(mutex_);
        // Keeps the order of the updates that remain. The predicates read `update`, so dropping
        // has to come before it is moved into the queue.
        const auto drop = [this](auto replaced) { std::erase_if(pending_, replaced); };
        switch (update.kind) {
            case Kind::kLog: {
                // The log shares nothing with the lists, so the lines waiting make one batch
                // wherever it stands among their updates.
                const auto batch =
                    std::find_if(pending_.begin(), pending_.end(),
                                 [](const Update& u) { return u.kind == Kind::kLog; });
                if (batch != pending_.end()) {
                    batch->lines.insert(batch->lines.end(),
                                        std::make_move_iterator(update.lines.begin()),
                                        std::make_move_iterator(update.lines.end()));
                    return;  // the batch it joins is already on its way
                }
                break;
            }
            case Kind::kCars:
                // A refill of the car list leaves nothing of the rows before it.
                drop([](const Update& u) {
                    return u.kind == Kind::kCars || u.kind == Kind::kCarRow;
                });
                break;
            case Kind::kCarRow:
                // Only the same car's row is replaced: with rows for cars 3 and 7 waiting, a new
                // one for 7 leaves 3 in place and goes to the end.
                drop([&](const Update& u) {
                    return u.kind == Kind::kCarRow && u.carId == update.carId;
                });
                break;
            case Kind::kFriends:
                // A refill of the friend list also clears every report mark.
                drop([](const Update& u) {
                    return u.kind == Kind::kFriends || u.kind == Kind::kMarks;
                });
                break;
            case Kind::kMarks: {
                // Marks waiting stand after the last refill of the friends: the newer marks
                // take over their rows, and keep the older ones where they leave a row as it is.
                const auto older =
                    std::find_if(pending_.begin(), pending_.end(),
                                 [](const Update& u) { return u.kind == Kind::kMarks; });
                if (older != pending_.end()) {
                    // Must finish before the erase below, since `kept` points into the older
                    // marks. If uid 5 has a mark waiting and the new one for it is empty, the
                    // waiting mark is carried over.
                    for (auto& [uid, mark] : update.marks) {
                        const auto kept = older->marks.find(uid);
                        if (!mark && kept != older->marks.end()) {
                            mark = kept->second;
                        }
                    }
                    pending_.erase(older);
                }
                break;
            }
            case Kind::kUserInfo:
            case Kind::kPark:
            case Kind::kEarnings:
                drop([&](const Update& u) { return u.kind == update.kind; });
                break;
        }
        pending_.push_back(std::move(update));
        post = !applyPosted_;
        applyPosted_ = true;
    }
    if (post) {
        // Posted after the mutex is released, because Apply locks the same mutex and it is not
        // recursive. The call captures `this`, so the display must still exist when it runs.
        caller_.Post([this] { Apply(); });
    }
}

void PanelDisplay::Apply() {
    std::vector<Update> updates;
    {
        std::lock_guard lock(mutex_);
        // Queue and flag are reset together: were the flag cleared later, an update told in
        // between would be queued without a new Apply being posted.
        updates.swap(pending_);
        applyPosted_ = false;
    }
    // Runs without the lock, so the engine can go on telling while the panel draws; what arrives
    // now waits for the next Apply.
    for (const Update& update : updates) {
        switch (update.kind) {
            case Kind::kLog:
                panel_.AddLogLines(update.lines);
                break;
            case Kind::kMarks:
                panel_.MarkReportTargets(update.marks);
                break;
            default:
                update.show(panel_);
                break;
        }
    }
}

size_t PanelDisplay::pending() const {
    std::lock_guard lock(mutex_);
    // Log lines waiting together count as one update, however many there are.
    return pending_.size();
}

}  // namespace kelvarin::gui
