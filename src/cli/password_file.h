#pragma once

// The password file's rules serve every secret kept in a file, so they live in the core.
#include "base/secret_file.h"

namespace kelvarin::cli {

using kelvarin::PasswordFile;
using kelvarin::ReadPasswordFile;

}  // namespace kelvarin::cli
