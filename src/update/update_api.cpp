/*
 * Asks the maker's site for its version document and publishes what it says. The answer passes
 * from FetchVersionInfo through the code page conversion to ReadVersionDocument, and the record
 * then replaces the process-wide one. The page addresses below are all built on the same host.
 */
#include "update/update_api.h"

#include "base/string_format.h"
#include "transport/codepage.h"
#include "transport/encoding.h"
#include "transport/services.h"
#include "update/update_info.h"

namespace kelvarin {

bool FetchVersionInfo(UpdateApi& action, std::string& out) {
    const double fraction = RandomFraction();
    // The fraction stands in the query as a bare item: it only defeats caches.
    const std::string path =
        StringPrintf("/trell2/version.js?version=%d&%.8f", PROGRAM_VERSION, fraction);
    std::string answer;
    const Services services = action.session.services();
    if (!RequestWithToken(action, services.makerSiteHost, path, MakerClientPage(services), answer,
                          false, std::string())) {
        return false;
    }
    out = std::move(answer);
    return true;
}

bool CheckForUpdate(PlatformSession& session) {
    UpdateApi action(session);
    return CheckForUpdate(action);
}

bool CheckForUpdate(UpdateApi& action) {
    std::string answer;
    if (!FetchVersionInfo(action, answer)) {
        return false;
    }
    const UpdateInfo info = ReadVersionDocument(WideToAnsi(answer));
    // Stored even when the version is not newer, since the record also carries addresses such as
    // open_url. An answer that is no JSON object is stored as empty values; its version 0 then
    // offers no update.
    SetCurrentUpdateInfo(info);
    return info.HasNewerVersion();
}

// The path must begin with "/", as nothing is put between it and the host.
std::string MakerSiteAddress(const Services& services, const std::string& path) {
    return "http://" + services.makerSiteHost + path;
}

std::string MakerClientPage(const Services& services) {
    return MakerSiteAddress(services, "/client/trellvox");
}

std::string MakerDownloadPage(const Services& services) {
    return MakerSiteAddress(services, "/download.html");
}

std::string MakerHomePage(const Services& services) {
    return MakerSiteAddress(services, "/");
}

std::string MakerNoticePage(const Services& services) {
    return MakerSiteAddress(services,
                            StringPrintf("/trell2/notice_v5.html?version=%d", PROGRAM_VERSION));
}

}  // namespace kelvarin
