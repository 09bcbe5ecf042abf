/*
 * Checks the maker's site for a newer version and builds the site's page addresses. CheckForUpdate
 * fetches the document through FetchVersionInfo, converts its text, parses it and stores the
 * result for the whole process. The addresses take their host from CurrentServices at the time of
 * the call.
 */
#include "update/action_update.h"

#include "base/string_format.h"
#include "transport/codepage.h"
#include "transport/encoding.h"
#include "transport/services.h"
#include "update/update_info.h"

namespace kelvarin {

bool FetchVersionInfo(ActionUpdate& action, std::string& out) {
    const double fraction = RandomFraction();
    // The fraction stands in the query as a bare item: it only defeats caches.
    const std::string path =
        StringPrintf("/trell2/version.js?version=%d&%.8f", PROGRAM_VERSION, fraction);
    std::string answer;
    if (!RequestWithToken(action, CurrentServices().makerSiteHost, path, MakerClientPage(), answer,
                          false, std::string())) {
        return false;
    }
    out = std::move(answer);
    return true;
}

bool CheckForUpdate() {
    ActionUpdate action;
    return CheckForUpdate(action);
}

bool CheckForUpdate(ActionUpdate& action) {
    std::string answer;
    // A failed fetch returns before the stored UpdateInfo is replaced, so false means either no
    // answer or no newer version.
    if (!FetchVersionInfo(action, answer)) {
        return false;
    }
    const UpdateInfo info = ReadVersionDocument(WideToAnsi(answer));
    SetCurrentUpdateInfo(info);
    return info.HasNewerVersion();
}

// Host and path are joined as they are, so path must begin with "/".
std::string MakerSiteAddress(const std::string& path) {
    return "http://" + CurrentServices().makerSiteHost + path;
}

std::string MakerClientPage() {
    return MakerSiteAddress("/client/trellvox");
}

std::string MakerDownloadPage() {
    return MakerSiteAddress("/download.html");
}

std::string MakerHomePage() {
    return MakerSiteAddress("/");
}

std::string MakerNoticePage() {
    return MakerSiteAddress(StringPrintf("/trell2/notice_v5.html?version=%d", PROGRAM_VERSION));
}

}  // namespace kelvarin
