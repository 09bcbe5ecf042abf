#pragma once

#include <string>

#include "transport/action_base.h"

namespace kelvarin {

// The version check's protocol object; it adds nothing to its base.
class ActionUpdate : public ActionBase {};

// Asks the maker's site for the version document. True with the answer text in out; false
// (out untouched) when the site is unreachable or answers with anything but status 200.
bool FetchVersionInfo(ActionUpdate& action, std::string& out);

// One version check: fetches and reads the document and, when that worked, replaces the
// process-wide UpdateInfo with what it says. True exactly when a newer version exists.
bool CheckForUpdate();
// The same with the caller's request object, which another thread may abandon.
bool CheckForUpdate(ActionUpdate& action);

// Addresses on the maker's site (the host is the services table's makerSiteHost).
std::string MakerSiteAddress(const std::string& path);
std::string MakerClientPage();    // the Referer of the version check
std::string MakerDownloadPage();  // opened after a failed update
std::string MakerHomePage();      // the menu's feature list
std::string MakerNoticePage();    // the game panel's notice view

}  // namespace kelvarin
