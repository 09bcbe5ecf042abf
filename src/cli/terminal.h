#pragma once

#include <optional>
#include <string>

namespace kelvarin::cli {

// Reads one line from the controlling terminal, without echo when asked; nothing when the
// process has no terminal, or when the questions were ended while it waited.
std::optional<std::string> AskTerminal(const std::string& prompt, bool hideInput);

// Ends the question being asked on the terminal, and every later one at once, with no
// answer: the program is stopping (a stop signal, the end of its run) and nobody is to be
// waited for. Safe to call from any thread.
void EndTerminalQuestions();

// Whether EndTerminalQuestions was called.
bool TerminalQuestionsEnded();

// Gives the terminal its echo back if a hidden question is being asked. Safe to call from a
// thread other than the one asking, as a stop handler that ends the program does.
void RestoreTerminal();

// The first line of standard input without its line end; nothing at end of input.
std::optional<std::string> ReadStdinLine();

}  // namespace kelvarin::cli
