#include "gui/screens/test_drive_request.h"

#include <utility>

namespace kelvarin::gui {

namespace {
constexpr unsigned kSend = WM_USER + 1;
}  // namespace

TestDriveRequest::TestDriveRequest(Deliver deliver)
    : deliver_(std::move(deliver)), thread_(clock_) {
    thread_.Start([this](const ThreadMessage&) { Handle(); });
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
    thread_.Post(kSend);
}

void TestDriveRequest::Handle() {
    std::int32_t color = 0;
    std::int32_t carno = 0;
    {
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
