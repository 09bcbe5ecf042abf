#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "base/clock.h"
#include "base/message_thread.h"
#include "game/game_api.h"

namespace kelvarin::gui {

// Sends the car market's test drive on a thread of its own with the market's own game
// client, so that the window never waits on the network. The answer's bytes (nothing when
// the request failed) go to `deliver` on that thread; the owner carries them to its window.
class TestDriveRequest {
public:
    using Deliver = std::function<void(std::optional<std::string> answer)>;

    TestDriveRequest(PlatformSession& session, Deliver deliver);
    // Waits for a request under way: `deliver` must not wait for the destroying thread.
    ~TestDriveRequest();
    TestDriveRequest(const TestDriveRequest&) = delete;
    TestDriveRequest& operator=(const TestDriveRequest&) = delete;

    void Send(std::int32_t color, std::int32_t carno);

private:
    void Handle();

    Deliver deliver_;
    GameApi action_;
    RealClock clock_;
    std::mutex mutex_;
    std::int32_t color_ = 0;  // guarded by mutex_
    std::int32_t carno_ = 0;  // guarded by mutex_
    // Last, so that the thread ends before what it uses goes.
    MessageLoop thread_;
};

}  // namespace kelvarin::gui
