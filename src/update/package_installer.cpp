/*
 * Carries an update from its address to files in place, as one straight sequence: fetch the
 * package, fetch its detached signature, verify, unpack. Each step that goes wrong returns at once
 * with its own outcome, so a later step can count on complete and, from unpacking on, verified
 * bytes. The job carries the settings and the cancel flag, which is looked at again between the
 * steps. MessageFor sees only the outcome, so the finer failure reason never reaches the user's
 * text.
 */
#include "update/package_installer.h"

#include "base/app_paths.h"
#include "update/package_signature.h"

namespace kelvarin {

namespace {

// Given as expectedSize, so an answer of another length, such as a Base64 text, ends as WrongSize
// before any verification.
constexpr std::int64_t kSignatureSize = 64;

// A null flag means the job cannot be cancelled. Relaxed order is enough: only the flag's own
// value matters here, and no other data is read on the strength of it.
bool StillRunning(const PackageJob& job) {
    return job.running == nullptr || job.running->load(std::memory_order_relaxed);
}

UpdateResult Outcome(UpdateOutcome outcome, UpdateFailure failure = UpdateFailure::None) {
    UpdateResult result;
    result.outcome = outcome;
    result.failure = failure;
    return result;
}

// Call it only after ruling out Installed, which the default branch would also turn into
// WriteFailed.
UpdateFailure FailureOf(ArchiveInstallStatus status) {
    switch (status) {
        case ArchiveInstallStatus::NotArchive:
            return UpdateFailure::NotArchive;
        case ArchiveInstallStatus::NothingToInstall:
            return UpdateFailure::NothingToInstall;
        case ArchiveInstallStatus::LinkOnTheWay:
            return UpdateFailure::LinkOnTheWay;
        default:
            return UpdateFailure::WriteFailed;
    }
}

}  // namespace

UpdateResult DownloadPackage(const PackageJob& job) {
    DownloadRequest packageRequest;
    packageRequest.url = job.url;
    packageRequest.expectedSize = job.size;
    packageRequest.progress = job.progress;
    packageRequest.running = job.running;
    const DownloadResult package = DownloadBytes(packageRequest);
    // Only Complete leaves this switch. The first three cases keep failure at None, since their
    // outcome already says everything.
    switch (package.status) {
        case DownloadStatus::NoSession:
            return Outcome(UpdateOutcome::NoConnection);
        case DownloadStatus::NotOpened:
            return Outcome(UpdateOutcome::DownloadFailed);
        case DownloadStatus::Cancelled:
            return Outcome(UpdateOutcome::Cancelled);
        case DownloadStatus::WrongAnswer:
            return Outcome(UpdateOutcome::Failed, UpdateFailure::WrongAnswer);
        case DownloadStatus::WrongSize:
            return Outcome(UpdateOutcome::Failed, UpdateFailure::WrongSize);
        case DownloadStatus::Complete:
            break;
    }
    // A cancel can come after the last read, when the download already counts as Complete;
    // stopping here saves the second request.
    if (!StillRunning(job)) {
        return Outcome(UpdateOutcome::Cancelled);
    }

    // No progress callback is passed on: the received count would otherwise drop from the
    // package's size back to at most 64.
    DownloadRequest signatureRequest;
    signatureRequest.url = job.url + ".sig";
    signatureRequest.expectedSize = kSignatureSize;
    signatureRequest.running = job.running;
    const DownloadResult signature = DownloadBytes(signatureRequest);
    // Tested before the signature's status, so that a stop during this request is reported as
    // Cancelled and not as BadSignature.
    if (signature.status == DownloadStatus::Cancelled || !StillRunning(job)) {
        return Outcome(UpdateOutcome::Cancelled);
    }
    const std::string publicKey = job.publicKey.empty() ? UpdatePublicKey() : job.publicKey;
    // Nothing of the package is parsed before its bytes are known to be the maker's.
    if (signature.status != DownloadStatus::Complete ||
        !VerifyPackageSignature(package.bytes, signature.bytes, publicKey)) {
        return Outcome(UpdateOutcome::Failed, UpdateFailure::BadSignature);
    }

    const std::filesystem::path target =
        job.targetFolder.empty() ? ProgramFolder() : job.targetFolder;
    ArchiveInstallResult installed = InstallArchive(package.bytes, target, job.archive);
    UpdateResult result;
    // Moved before the status is tested, so a failed installation also reports the entries it left
    // out.
    result.refused = std::move(installed.refused);
    if (installed.status != ArchiveInstallStatus::Installed) {
        result.outcome = UpdateOutcome::Failed;
        result.failure = FailureOf(installed.status);
        return result;
    }
    result.outcome = UpdateOutcome::Installed;
    result.installed = std::move(installed.installed);
    return result;
}

std::optional<UpdateMessage> MessageFor(UpdateOutcome outcome) {
    // The two flags closing each message are openDownloadPage and endsProgram, in that order. The
    // connection and download cases set neither, so the user can simply try again.
    switch (outcome) {
        case UpdateOutcome::Installed:
            return UpdateMessage{"更新成功，请重新启动程序！", "更新成功", MessageIcon::Information,
                                 false, true};
        case UpdateOutcome::NoConnection:
            return UpdateMessage{"连接网络失败，请稍候重试！", "更新失败", MessageIcon::Exclamation,
                                 false, false};
        case UpdateOutcome::DownloadFailed:
            return UpdateMessage{"下载失败，请稍候重试！", "更新失败", MessageIcon::Exclamation,
                                 false, false};
        case UpdateOutcome::Failed:
            return UpdateMessage{"自动更新失败，请手动下载安装！", "更新失败", MessageIcon::Error,
                                 true, true};
        case UpdateOutcome::Cancelled:
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace kelvarin
