#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "cli/cli_notices.h"
#include "cli/cli_options.h"
#include "settings/account_lock.h"
#include "settings/account_record.h"
#include "transport/platform_session.h"

namespace kelvarin::cli {

// The account given with --account, else the one signed in last; nothing, with the reason on
// standard error, when there is none or it is no account number.
std::optional<std::uint32_t> ChooseAccount(const Options& options,
                                           const std::filesystem::path& settingsFolder);

// Signs the chosen account in as the login window does: remembers it as the default account,
// loads its settings into record, takes the password from standard input, the remembered hash or
// the terminal, answers a captcha on the terminal, and remembers the hash when the account keeps
// it. Messages go to standard error. Returns the exit status.
//
// Before anything is sent or saved, the account is claimed in accountLock; a claim that
// fails (another program plays the account) ends the sign-in with kExitBusy. The caller
// keeps the claim for as long as the engine plays.
//
// When the sign-in stopped because it needs a person (a captcha or a password, and no
// terminal to ask on, or a password the platform refused), personNeededFor says what for.
//
// With an answer page, a captcha is put on its desk instead of the terminal, and asked again
// after each wrong answer until one is right or the program stops.
ExitStatus SignIn(const Options& options, const std::filesystem::path& settingsFolder,
                  AccountRecord& record, PlatformSession& session,
                  std::optional<AccountLock>& accountLock, std::string* personNeededFor = nullptr,
                  const CaptchaPage* page = nullptr);

// Puts the captcha on the answer page's desk and waits for its answer; `another` fetches a
// new image when the page asks. Nothing when the program stops first.
std::optional<std::string> AskCaptchaOnPage(const CaptchaPage& page, std::uint32_t uin,
                                            const std::string& image,
                                            const std::function<std::string()>& another);

// Saves the captcha image into the folder, prints its path on standard error and reads the
// answer from the terminal; nothing when there is no terminal.
std::optional<std::string> AskCaptchaOnTerminal(const std::filesystem::path& folder,
                                                const std::string& image);

}  // namespace kelvarin::cli
