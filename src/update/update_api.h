#pragma once

#include <string>

#include "transport/api_client.h"

namespace kelvarin {

// The version check's protocol object; it adds nothing to its base.
class UpdateApi : public ApiClient {
public:
    using ApiClient::ApiClient;
};

// Asks the maker's site for the version document. True with the answer text in out; false
// (out untouched) when the site is unreachable or answers with anything but status 200.
bool FetchVersionInfo(UpdateApi& action, std::string& out);

// One version check: fetches and reads the document and, when that worked, replaces the
// process-wide UpdateInfo with what it says. Its bool is the answer to "is a newer version
// offered?", not a success flag: a check that could not reach the site answers no, as the
// program then goes on with the version it has.
bool CheckForUpdate(PlatformSession& session);
// The same with the caller's request object, which another thread may abandon.
bool CheckForUpdate(UpdateApi& action);

// Addresses on the maker's site (the host is the services table's makerSiteHost).
std::string MakerSiteAddress(const Services& services, const std::string& path);
std::string MakerClientPage(const Services& services);    // the Referer of the version check
std::string MakerDownloadPage(const Services& services);  // opened after a failed update
std::string MakerHomePage(const Services& services);      // the menu's feature list
std::string MakerNoticePage(const Services& services);    // the game panel's notice view

}  // namespace kelvarin
