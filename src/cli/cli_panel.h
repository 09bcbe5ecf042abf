#pragma once

#include "cli/cli_options.h"
#include "cli/stop_signals.h"

namespace kelvarin::cli {

// The game panel's part, for a signed-in account: starts the engine (playing at once unless
// --paused), prints its log, posts the --do actions once the start-up is done, and stops the
// engine cleanly after --run-for on the engine's clock or at SIGINT or SIGTERM, which it
// takes over from the start's handling in signals.
ExitStatus RunPanel(const Options& options, StopSignals& signals);

}  // namespace kelvarin::cli
