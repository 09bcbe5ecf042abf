#pragma once

#include "base/message_thread.h"

namespace kelvarin {

// The thread messages the engine answers. The panel posts them with wParam and lParam 0
// unless said otherwise; none returns a result.
constexpr unsigned WM_LOGIC_START = WM_USER + 106;
constexpr unsigned WM_LOGIC_STOP = WM_USER + 107;
constexpr unsigned WM_LOGIC_REPARK_ALL = WM_USER + 110;
constexpr unsigned WM_LOGIC_STICK_ALL = WM_USER + 111;
constexpr unsigned WM_LOGIC_REPORT_ALL = WM_USER + 112;  // wParam: 0 or 1, not read
constexpr unsigned WM_LOGIC_REFRESH_FRIENDS = WM_USER + 113;
constexpr unsigned WM_LOGIC_SHOW_SLOTS = WM_USER + 114;
constexpr unsigned WM_LOGIC_REFRESH_CARS = WM_USER + 115;
constexpr unsigned WM_LOGIC_REDRAW_SLOTS = WM_USER + 116;
constexpr unsigned WM_LOGIC_RESTART = WM_USER + 118;
// Runs the work handed to LogicTrellvox::RunOnEngine, in the order it was handed over.
constexpr unsigned WM_LOGIC_RUN = WM_USER + 120;

}  // namespace kelvarin
