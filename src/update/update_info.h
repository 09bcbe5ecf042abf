#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/version.h"

namespace kelvarin {

// The running program's version, sent with the version check and compared with its answer.
inline constexpr std::int32_t PROGRAM_VERSION = KELVARIN_PROGRAM_VERSION;

// What the maker's site said about the newest version. The fields bear the names of the
// version document's keys.
struct UpdateInfo {
    std::int32_t version = 0;      // an update exists when this exceeds PROGRAM_VERSION
    std::string version_name;      // the release `version` is known by, as "2.1.6"; may be empty
    std::int32_t update_size = 0;  // exact size of the package in bytes
    bool force_update = false;     // declining the update ends the program
    bool delete_old = false;       // kept; nothing reads it
    std::string alert_url;         // page shown in the update alert
    std::string update_url;        // the package, a ZIP archive
    std::string open_url;          // opened when the check has finished (if over one character)
    std::string exit_url;          // opened after the main window has closed (idem)
    std::string login_url;         // opened after a successful login (idem)
    std::string default_confis_msg = "谢谢大家给我送钱啊！";  // kept; nothing reads it

    bool HasNewerVersion() const { return version > PROGRAM_VERSION; }
};

// Reads a version document (legacy code page bytes) into a fresh record. Every key is read
// on its own; a key that is absent or of the wrong kind takes its empty value (0, false,
// empty text), and a text that is not a JSON object leaves every key absent.
UpdateInfo ReadVersionDocument(std::string_view legacyText);

// The process-wide record: the defaults until a version check succeeds. Readers get a copy,
// so the update-check thread may publish while the windows read.
UpdateInfo CurrentUpdateInfo();
void SetCurrentUpdateInfo(const UpdateInfo& info);

// True when an address of the version document is worth opening (longer than one character).
bool ShouldOpenAddress(const std::string& address);

}  // namespace kelvarin
