/*
 * Runs requests on a worker thread: Send stores the two numbers and posts Handle, which copies
 * them, calls the game client and hands the result to deliver_.
 */
#include "gui/screens/test_drive_request.h"

#include <utility>

namespace kelvarin::gui {

TestDriveRequest::TestDriveRequest(PlatformSession& session, Deliver deliver)
    : deliver_(std::move(deliver)), action_(session), thread_(clock_) {
    thread_.Start({});
}

TestDriveRequest::~TestDriveRequest() {
    thread_.Quit();
    thread_.Join();
}

void TestDriveRequest::Send(std::int32_t color, std::int32_t carno) {
    {
        std::lock_guard lock(mutex_);
        color_ = color;
        carno_ = carno;
    }
    thread_.Post([this] { Handle(); });
}

void TestDriveRequest::Handle() {
    std::int32_t color = 0;
    std::int32_t carno = 0;
    {
        // The lock covers only the copying, so Send never waits for the network. After two quick
        // calls of Send, both runs may carry the second pair.
        std::lock_guard lock(mutex_);
        color = color_;
        carno = carno_;
    }
    std::string answer;
    if (action_.UsePropCgi(color, carno, answer)) {
        deliver_(std::move(answer));
    } else {
        deliver_(std::nullopt);
    }
}

}  // namespace kelvarin::gui
