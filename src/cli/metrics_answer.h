#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "cli/request_head.h"
#include "engine/engine_counters.h"

namespace kelvarin::cli {

// The whole answer (status line, headers, body) to a request whose head came whole: the
// metrics page or the health check to GET and HEAD (HEAD without the body), 405 to any other
// method, 404 elsewhere. Every answer closes its connection.
std::string AnswerTo(const RequestHead& head, std::uint32_t account,
                     const EngineCounters& counters);

// The answer to a head that cannot be served (400, 408, 414, 431, 505), saying why in a line
// that names the bounds.
std::string Refusal(int status, const HeadLimits& limits, std::chrono::milliseconds deadline);

}  // namespace kelvarin::cli
