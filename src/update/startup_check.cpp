/*
 * Turns the result of a version check into one line for the terminal. AnnounceUpdate runs the
 * check first, because that is what fills the process-wide record, then formats a copy of the
 * record and writes it. Without a newer version nothing is written.
 */
#include "update/startup_check.h"

#include "base/string_format.h"
#include "base/version.h"
#include "update/update_api.h"

namespace kelvarin {

namespace {

std::string Printable(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        // The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 Chinese text,
        // would be negative there and all turn into "?".
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            c = '?';
        }
    }
    return out;
}

}  // namespace

std::string UpdateNoticeLine(const UpdateInfo& info) {
    // People know the program by its release; the number is all a document may give.
    std::string line =
        info.version_name.empty()
            ? StringPrintf("a newer version (number %d) is available; this is %s (number %d)",
                           info.version, KELVARIN_VERSION_TEXT, PROGRAM_VERSION)
            : StringPrintf("version %s is available; this is %s",
                           Printable(info.version_name).c_str(), KELVARIN_VERSION_TEXT);
    if (info.force_update) {
        line += ", and the update is compulsory";
    }
    if (!info.alert_url.empty()) {
        line += ": " + Printable(info.alert_url);
    }
    return line;
}

bool AnnounceUpdate(PlatformSession& session, std::ostream& err) {
    if (!CheckForUpdate(session)) {
        return false;
    }
    err << "kelvarin-cli: " << UpdateNoticeLine(CurrentUpdateInfo()) << '\n';
    // Flushed so that the line shows at once, even on a buffered stream.
    err.flush();
    return true;
}

}  // namespace kelvarin
