#include "update/startup_check.h"

#include "base/string_format.h"
#include "update/update_api.h"

namespace kelvarin {

namespace {

std::string Printable(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            c = '?';
        }
    }
    return out;
}

}  // namespace

std::string UpdateNoticeLine(const UpdateInfo& info) {
    std::string line = StringPrintf("发现新版本 %d（当前版本 %d）", info.version, PROGRAM_VERSION);
    if (info.force_update) {
        line += "，必须更新";
    }
    if (!info.alert_url.empty()) {
        line += "，详情见 " + Printable(info.alert_url);
    }
    return line;
}

bool AnnounceUpdate(PlatformSession& session, std::ostream& err) {
    if (!CheckForUpdate(session)) {
        return false;
    }
    err << UpdateNoticeLine(CurrentUpdateInfo()) << '\n';
    err.flush();
    return true;
}

}  // namespace kelvarin
