#pragma once

#include <ostream>
#include <string>

#include "transport/platform_session.h"
#include "update/update_info.h"

namespace kelvarin {

// The terminal's line about a newer version: its release (its number when the document
// names none) beside this program's, and the address of its alert page. Control characters
// of the outside text are shown as "?", so the document cannot steer the terminal.
std::string UpdateNoticeLine(const UpdateInfo& info);

// The terminal runner's start-up check: asks the maker's site and, when a newer version
// exists, writes "kelvarin-cli: ", UpdateNoticeLine and a line feed to err. Installs
// nothing. Returns whether an update exists.
bool AnnounceUpdate(PlatformSession& session, std::ostream& err);

}  // namespace kelvarin
