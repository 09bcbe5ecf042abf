#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "base/clock.h"
#include "engine/engine_display.h"

namespace kelvarin::gui {

class GamePanel;
class GuiCaller;

// The game panel as the engine shows things on it: each call takes a copy of what it shows
// and returns at once; the panel's thread applies the copies in order when it gets to them.
// Whatever a newer copy replaces is dropped while it waits (a car list replaces the car list
// and the row updates before it), so a busy window never builds a backlog; log lines are
// never dropped but handed over together, stamped with the time they were told.
class PanelDisplay final : public EngineDisplay {
public:
    PanelDisplay(GuiCaller& caller, GamePanel& panel, const Clock& clock)
        : caller_(caller), panel_(panel), clock_(clock) {}

    void AddLog(const std::string& message) override;
    void ShowUserInfo(const Friend& userInfo) override;
    void ShowPark(const Park& park, bool own) override;
    void ShowFriends(const FriendList& friends) override;
    void ShowCarList(const CarList& cars, std::int64_t serverNow) override;
    void UpdateCarRow(const Car& car, std::int64_t serverNow) override;
    void ShowEarnings(const CarList& cars, const Park& ownPark, std::int64_t serverNow) override;
    void MarkReportTargets(const ReportMarks& marks) override;

    // Applies everything told so far to the panel, in order (the panel's thread).
    void Apply();
    // How many updates wait to be applied; for tests.
    size_t pending() const;

private:
    enum class Kind { kLog, kUserInfo, kPark, kFriends, kCars, kCarRow, kEarnings, kMarks };
    struct Update {
        Kind kind;
        std::int32_t carId = 0;          // kCarRow: the car's row
        std::vector<std::string> lines;  // kLog: stamped, oldest first
        ReportMarks marks;               // kMarks
        std::function<void(GamePanel&)> show;
    };

    // Queues the update after dropping what it replaces, and has the panel's thread apply
    // the queue unless that is already asked for.
    void Tell(Update update);

    GuiCaller& caller_;
    GamePanel& panel_;
    const Clock& clock_;
    mutable std::mutex mutex_;
    std::vector<Update> pending_;
    bool applyPosted_ = false;
};

}  // namespace kelvarin::gui
