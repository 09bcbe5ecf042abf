#pragma once

namespace kelvarin::cli {

// Whether standard output is the connection to the systemd journal that the service manager
// handed over: $JOURNAL_STREAM names its device and inode, and only a match counts, so a
// program started from a service with its output redirected elsewhere keeps its stamps.
bool StandardOutputIsJournal();
// The same test for any descriptor.
bool IsJournalStream(int fd);

}  // namespace kelvarin::cli
