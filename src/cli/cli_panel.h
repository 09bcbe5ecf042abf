#pragma once

#include "base/clock.h"
#include "cli/cli_notices.h"
#include "cli/cli_options.h"
#include "cli/stop_signals.h"
#include "engine/engine_counters.h"
#include "settings/account_record.h"
#include "transport/platform_session.h"

namespace kelvarin::cli {

// The game panel's part, for the signed-in account of record and session: starts the engine
// (playing at once unless
// --paused), prints its log, posts the --do actions once the start-up is done, and stops the
// engine cleanly after --run-for on the engine's clock or at SIGINT or SIGTERM, which it
// takes over from the start's handling in signals. The engine runs on clock and keeps
// counters, when given, up to date. With an answer page, a captcha of a re-login waits for
// its answer there.
ExitStatus RunPanel(const Options& options, StopSignals& signals, Clock& clock,
                    AccountRecord& account, PlatformSession& session, EngineCounters* counters,
                    const CaptchaPage* page = nullptr);

// --stay-up: waits for SIGINT or SIGTERM, which it takes over in signals, and returns
// kExitOk then. The metrics, if served, go on meanwhile.
ExitStatus StayUp(StopSignals& signals);

}  // namespace kelvarin::cli
