#pragma once

#include "base/message_thread.h"

namespace kelvarin {

// What the engine's owner asks of it; none returns a result.
enum class EngineMessage {
    Start,           // sign in and start playing, or resume
    Stop,            // pause: the timers stop, the state stays
    MoveAll,         // move every car now
    TicketAll,       // ticket every car in the own park that may be ticketed
    ReportAll,       // the one-key report
    RefreshFriends,  // fetch the friends' report candidates again
    ShowPlaces,      // look at the own park again and show its places
    RefreshCars,     // read the own cars again
    RedrawPlaces,    // show the own park's places as last seen
    Restart,         // resume after a pause
};

using EngineThread = MessageThread<EngineMessage>;

}  // namespace kelvarin
