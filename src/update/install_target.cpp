/*
 * Decides whether an update may be written into a folder, asking the cheap questions first.
 * CanInstallInto resolves the folder to its real path, then tests the /usr tree, write access, the
 * owner when running as root, and last dpkg, which costs a child process. A check that fails on
 * the way refuses the folder, but a dpkg that cannot be run counts as "not owned", so systems
 * without it can still update.
 */
#include "update/install_target.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>

extern char** environ;

namespace kelvarin {

namespace fs = std::filesystem;

namespace {

// The package manager's tree: whatever lies there is its to change.
bool UnderSystemTree(const fs::path& folder) {
    const fs::path usr("/usr");
    // Compares whole path components, not characters: "/usr/lib/app" runs through both "/" and
    // "usr" and matches, while "/usrdata" differs at the second component. "/usr" itself matches
    // too.
    const auto [end, at] = std::mismatch(usr.begin(), usr.end(), folder.begin(), folder.end());
    return end == usr.end();
}

}  // namespace

bool PackageManagerOwns(const fs::path& folder) {
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        return false;
    }
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string program = "dpkg";
    std::string option = "-S";
    std::string path = folder.string();
    char* const argv[] = {program.data(), option.data(), path.data(), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, "dpkg", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return false;  // no package manager here
    }
    int status = 0;
    // A signal can interrupt the wait, so EINTR retries; giving up there would leave the child
    // unreaped and its answer lost.
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool CanInstallInto(const fs::path& folder) {
#ifdef KELVARIN_NO_SELF_UPDATE
    (void)folder;
    return false;
#else
    std::error_code error;
    if (folder.empty() || !fs::is_directory(folder, error)) {
        return false;
    }
    // Links are resolved before the tests, so a link elsewhere that leads into /usr is refused.
    const fs::path real = fs::canonical(folder, error);
    if (error || UnderSystemTree(real)) {
        return false;
    }
    // access() also answers for read-only mounts, which the permission bits do not show.
    if (::access(real.c_str(), W_OK | X_OK) != 0) {
        return false;
    }
    struct stat status {};
    if (::geteuid() == 0 && (::stat(real.c_str(), &status) != 0 || status.st_uid != 0)) {
        return false;  // root would leave files of its own in another user's folder
    }
    return !PackageManagerOwns(real);
#endif
}

}  // namespace kelvarin
