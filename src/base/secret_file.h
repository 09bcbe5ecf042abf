#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kelvarin {

// What reading a secret's file (a password, a token) found.
struct PasswordFile {
    enum class Outcome { kRead, kMissing, kRefused };
    Outcome outcome = Outcome::kMissing;
    std::string password;  // kRead: the first line, without its line end
    std::string problem;   // kMissing, kRefused: why, naming the file but never its content
};

// Reads the password from the first line of the file. The file must be a regular file (a
// link to one is followed, as a mounted secret is one) that nobody but its owner may read or
// write; a file owned by root may also be readable by its group, which is how a secret is
// handed to a service's group. Anything else is refused, as a password that others could
// read has already been given away.
PasswordFile ReadPasswordFile(const std::filesystem::path& path);

// The same rules for any secret kept in a file (an SMTP password, a webhook's token, the
// answer page's token); kind names the file in the problem ("token file").
PasswordFile ReadSecretFile(const std::filesystem::path& path, const std::string& kind);

}  // namespace kelvarin
