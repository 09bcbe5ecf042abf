#pragma once

#include <optional>
#include <string>

namespace kelvarin::cli {

// Reads one line from the controlling terminal, without echo when asked; nothing when the
// process has no terminal.
std::optional<std::string> AskTerminal(const std::string& prompt, bool hideInput);

// The first line of standard input without its line end; nothing at end of input.
std::optional<std::string> ReadStdinLine();

}  // namespace kelvarin::cli
