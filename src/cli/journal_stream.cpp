/*
 * Tells whether a descriptor is the stream named in $JOURNAL_STREAM, by comparing device and
 * inode.
 */
#include "cli/journal_stream.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace kelvarin::cli {

bool StandardOutputIsJournal() {
    return IsJournalStream(STDOUT_FILENO);
}

bool IsJournalStream(int fd) {
    const char* stream = std::getenv("JOURNAL_STREAM");
    if (stream == nullptr) {
        return false;
    }
    unsigned long long device = 0;
    unsigned long long inode = 0;
    char rest = 0;
    // The %c catches trailing text: "8:1234" yields 2 and passes, "8:1234x" yields 3 and "8"
    // yields 1.
    if (std::sscanf(stream, "%llu:%llu%c", &device, &inode, &rest) != 2) {
        return false;
    }
    struct stat output {};
    return ::fstat(fd, &output) == 0 && output.st_dev == device && output.st_ino == inode;
}

}  // namespace kelvarin::cli
