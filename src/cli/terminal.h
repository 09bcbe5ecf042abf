#pragma once

#include <optional>
#include <string>

namespace kelvarin::cli {

// Reads one line from the controlling terminal, without echo when asked; nothing when the
// process has no terminal.
std::optional<std::string> AskTerminal(const std::string& prompt, bool hideInput);

// Gives the terminal its echo back if a hidden question is being asked. Safe to call from a
// thread other than the one asking, as a stop handler that ends the program does.
void RestoreTerminal();

// The first line of standard input without its line end; nothing at end of input.
std::optional<std::string> ReadStdinLine();

}  // namespace kelvarin::cli
