#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "update/archive_install.h"
#include "update/package_download.h"

namespace kelvarin {

// What the download dialog hands to the installer.
struct PackageJob {
    std::string url;        // update_url; its signature lies at url + ".sig"
    std::int64_t size = 0;  // update_size: the package must be exactly this long
    // Where the entries go; empty means the folder of the running program.
    std::filesystem::path targetFolder;
    // Base64 Ed25519 public key; empty means the key setting (UpdatePublicKey).
    std::string publicKey;
    DownloadProgress progress;                   // after every read of up to 1024 bytes
    const std::atomic<bool>* running = nullptr;  // cleared to cancel; checked between reads
    ArchiveInstallOptions archive;
};

enum class UpdateOutcome {
    Installed,       // the package was verified and every entry is in place
    NoConnection,    // the HTTP stack could not be set up
    DownloadFailed,  // the package address could not be reached
    Failed,          // wrong answer or size, bad or missing signature, unusable archive
    Cancelled,       // the user stopped it; nothing was written
};

// Why an outcome is Failed (for the log and the tests; the user sees one message for all).
enum class UpdateFailure {
    None,
    WrongAnswer,       // the package address answered with another status than 200
    WrongSize,         // short, long or interrupted download
    BadSignature,      // signature missing, unreadable or not matching
    NotArchive,        // verified, but not a ZIP archive
    NothingToInstall,  // verified ZIP without a single file that may be written
    WriteFailed,       // an entry could not be read or written: nothing was changed
    LinkOnTheWay,      // a link stands on the way in the program's folder: nothing was changed
};

struct UpdateResult {
    UpdateOutcome outcome = UpdateOutcome::Failed;
    UpdateFailure failure = UpdateFailure::None;
    std::vector<std::string> installed;  // names of the files put in place
    std::vector<std::string> refused;    // stored names of entries left out
};

// The download-and-install work of the download dialog, without the dialog: fetches the
// package and its detached signature, verifies the signature over the raw bytes before the
// archive is even looked at, and installs the entries all or nothing.
UpdateResult DownloadPackage(const PackageJob& job);

enum class MessageIcon { Information, Exclamation, Error };

// What the user is told about an outcome.
struct UpdateMessage {
    std::string text;
    std::string caption;
    MessageIcon icon = MessageIcon::Information;
    bool openDownloadPage = false;  // open MakerDownloadPage() in the browser afterwards
    bool endsProgram = false;       // the program ends after the message, forced or not
};

// Nothing for a cancelled download (it ends silently).
std::optional<UpdateMessage> MessageFor(UpdateOutcome outcome);

}  // namespace kelvarin
