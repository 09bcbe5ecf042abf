/*
 * Signs one account in without a window and turns the outcome into an exit status. SignIn settles
 * the account number, claims the account's lock, loads its settings and finds a secret, in that
 * order, and only then starts login attempts. Captchas reach a person through an answerer chosen
 * once per sign-in, either the answer page's desk or the terminal. Failures are told on standard
 * error, while personNeededFor tells the caller which of them a person could mend.
 */
#include "cli/cli_sign_in.h"

#include <iostream>
#include <optional>

#include "cli/captcha_file.h"
#include "cli/log_format.h"
#include "cli/password_file.h"
#include "cli/terminal.h"
#include "login/sign_in.h"
#include "settings/account_record.h"
#include "settings/app_config.h"

namespace kelvarin::cli {

namespace {

// Attempts with a fresh account check after a wrong captcha answer, as the window would
// offer by asking again.
constexpr int kCaptchaAttempts = 3;

// Takes digits only, so a sign or a space is refused. Ten digits at most keep the sum far below
// the 64-bit limit, which lets the range be tested afterwards: "4294967295" passes, "4294967296"
// does not. Zero is refused because a defaultUin of 0 stands for no account.
std::optional<std::uint32_t> ParseAccount(const std::string& text) {
    if (text.empty() || text.size() > 10) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (value == 0 || value > 0xFFFFFFFFu) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

// Why a sign-in failed, as the terminal says it (the login window has its own texts).
const char* SignInFailure(SignInResult result) {
    switch (result) {
        case SignInResult::kWrongPassword:
            return "the platform refused the password";
        case SignInResult::kWrongCaptcha:
            return "the captcha was answered wrongly";
        case SignInResult::kCaptchaEmpty:
            return "the captcha was not answered";
        case SignInResult::kNoAnswer:
            return "the platform could not be reached";
        case SignInResult::kOtherRefusal:
        case SignInResult::kSignedIn:
            break;
    }
    return "the platform refused the login without saying why";
}

// The folder is copied into the answerer, which therefore does not depend on the caller's
// reference. An empty optional means that nobody could be asked; it is passed on after the
// message.
CaptchaAnswerer TerminalCaptcha(const std::filesystem::path& folder) {
    return [folder](const std::string& image) -> std::optional<std::string> {
        auto answer = AskCaptchaOnTerminal(folder, image);
        if (!answer) {
            std::cerr << "kelvarin-cli: the platform asks for a captcha, but there is no "
                         "terminal to answer it on.\n";
        }
        return answer;
    };
}

// The password, or the remembered hash, to sign in with. Nothing when there is none; the
// reason is on standard error already when `said` comes back true.
std::optional<std::string> ChooseSecret(const Options& options, const AccountSettings& account,
                                        bool& said) {
    said = false;
    // Standard input goes before the file and the remembered hash. `said` stays false here, so
    // SignIn reports an empty line as a missing password.
    if (options.passwordFromStdin) {
        return ReadStdinLine();
    }
    const bool remembered = account.saveHash && !account.hashs.empty();
    if (!options.passwordFile.empty()) {
        PasswordFile file = ReadPasswordFile(options.passwordFile);
        if (file.outcome == PasswordFile::Outcome::kRead) {
            return std::move(file.password);
        }
        // A one-time secret may go once the account has signed in with it.
        if (file.outcome == PasswordFile::Outcome::kMissing && remembered) {
            // Only a missing file falls back to the hash. A file that fails in another way is
            // reported even when a hash is remembered.
            return account.hashs;
        }
        std::cerr << "kelvarin-cli: " << file.problem << "\n";
        said = true;
        return std::nullopt;
    }
    if (remembered) {
        return account.hashs;
    }
    return AskTerminal("Password: ", true);
}

// The page, the login and captchaType are held by reference and must outlive the answerer, as they
// do in SignIn. captchaType is still empty when the answerer is made; a copy would miss what
// SignInOnce stores in it later.
CaptchaAnswerer PageCaptcha(const CaptchaPage& page, std::uint32_t uin, PlatformLogin& action,
                            const std::string& accountText, const std::string& captchaType) {
    return [&page, uin, &action, accountText, &captchaType](const std::string& image) {
        return AskCaptchaOnPage(page, uin, image, [&]() {
            // Starts empty, so a fetch that stores nothing hands the desk an empty image.
            std::string fresh;
            FetchCaptchaImage(action, accountText, captchaType, fresh);
            return fresh;
        });
    };
}

}  // namespace

std::optional<std::string> AskCaptchaOnPage(const CaptchaPage& page, std::uint32_t uin,
                                            const std::string& image,
                                            const std::function<std::string()>& another) {
    // The desk must not be null; SignIn checks that before it picks the page. It is opened before
    // the person is called, and Ask comes last because it waits.
    page.desk->Open();
    if (page.waiting) {
        page.waiting("a captcha to sign in");
    }
    std::cerr << "kelvarin-cli: the platform asks for a captcha; waiting for its answer on the "
                 "answer page"
              << std::endl;
    return page.desk->Ask(uin, image, another);
}

std::optional<std::string> AskCaptchaOnTerminal(const std::filesystem::path& folder,
                                                const std::string& image) {
    // An empty image is not saved. Without a path the question is still put, and AskTerminal
    // decides whether there is an answer.
    const auto path = image.empty() ? std::nullopt : SaveCaptchaImage(folder, image);
    if (path) {
        std::cerr << LevelMark(LogLevel::kNotice) << "kelvarin-cli: the captcha's picture is "
                  << path->string() << "\n";
    } else {
        std::cerr << "kelvarin-cli: the captcha's picture could not be fetched\n";
    }
    return AskTerminal("Captcha: ", false);
}

std::optional<std::uint32_t> ChooseAccount(const Options& options,
                                           const std::filesystem::path& settingsFolder) {
    AppConfig config;
    LoadAppConfig(settingsFolder, config);
    // The remembered account counts only when no --account was given. It goes through the same
    // parser as typed text, so both follow one set of rules.
    const std::string accountText = options.account.empty() && config.defaultUin != 0
                                        ? std::to_string(config.defaultUin)
                                        : options.account;
    if (accountText.empty()) {
        std::cerr << "kelvarin-cli: no account: give --account UIN\n";
        return std::nullopt;
    }
    const auto uin = ParseAccount(accountText);
    if (!uin) {
        std::cerr << "kelvarin-cli: not a QQ account number: " << accountText << "\n";
    }
    return uin;
}

ExitStatus SignIn(const Options& options, const std::filesystem::path& settingsFolder,
                  AccountRecord& record, PlatformSession& session,
                  std::optional<AccountLock>& accountLock, std::string* personNeededFor,
                  const CaptchaPage* page) {
    // The caller may pass no string. A later call replaces the text of an earlier one.
    const auto needPerson = [personNeededFor](const char* what) {
        if (personNeededFor != nullptr) {
            *personNeededFor = what;
        }
    };
    const auto uin = ChooseAccount(options, settingsFolder);
    if (!uin) {
        return kExitUsage;
    }
    // Rebuilt from the number, so "0012" is sent and shown as "12".
    const std::string accountText = std::to_string(*uin);
    // Before the account's record is read or the platform asked: a second sign-in could
    // save over the record of the program that plays the account.
    accountLock.emplace(settingsFolder, *uin);
    if (!accountLock->held()) {
        if (accountLock->busy()) {
            std::cerr << "kelvarin-cli: account " << accountText
                      << " is played by another program already; one account cannot be played "
                         "twice at once\n";
            return kExitBusy;
        }
        std::cerr << "kelvarin-cli: account " << accountText
                  << " cannot be locked: " << accountLock->reason() << "\n";
        return kExitUsage;
    }

    // The number goes in after the reset and before the load: LoadAccount is given just the record
    // and the folder, so the record has to say whose settings to read.
    record.Update([&](AccountSettings& account) {
        ResetAccount(account);
        account.uin = *uin;
    });
    LoadAccount(record, settingsFolder);
    // Loaded first so that the save changes the default account and keeps the other settings read.
    // This happens before the login, so an account that is then refused is still the default next
    // time.
    AppConfig config;
    LoadAppConfig(settingsFolder, config);
    config.defaultUin = *uin;
    SaveAppConfig(settingsFolder, config);

    bool said = false;
    const auto secret = ChooseSecret(options, record.Snapshot(), said);
    // An empty secret counts as none. When ChooseSecret has already told the reason, no person is
    // asked for, and main ends the program even with --stay-up.
    if (!secret || secret->empty()) {
        if (!said) {
            std::cerr << "kelvarin-cli: no password: give it with --password-file, on standard "
                         "input with --password-stdin, or run on a terminal\n";
            needPerson("the password, as none is remembered");
        }
        return kExitUsage;
    }

    PlatformLogin action(session);
    SignInAttempt attempt;
    const bool onPage = page != nullptr && page->desk != nullptr;
    std::string captchaType;
    const CaptchaAnswerer answerer =
        onPage ? PageCaptcha(*page, *uin, action, accountText, captchaType)
               : TerminalCaptcha(settingsFolder);
    // A person answering on the page is asked until the answer is right: each attempt waits
    // for that person, so nothing is sent faster than someone types.
    for (int tries = 0; onPage || tries < kCaptchaAttempts; ++tries) {
        // Only a wrong captcha leads to another round. On the terminal tries runs through 0, 1 and
        // 2, so a third wrong answer leaves kWrongCaptcha in attempt for the code below.
        attempt = SignInOnce(action, accountText, *secret, answerer, &captchaType);
        if (attempt.result != SignInResult::kWrongCaptcha) {
            break;
        }
        std::cerr << "kelvarin-cli: " << SignInFailure(attempt.result) << "\n";
    }
    if (onPage) {
        page->desk->Settle();
    }

    if (attempt.result == SignInResult::kSignedIn) {
        // The record stays locked until the return, so the hash set here is the one saved.
        // ChooseSecret finds it at the next start, even if the password file is gone by then.
        auto account = record.Lock();
        if (account->saveHash) {
            account->hashs = attempt.passwordHash;
            SaveAccount(account, settingsFolder);
        }
        std::cerr << LevelMark(LogLevel::kInfo) << "kelvarin-cli: signed in as " << accountText
                  << std::endl;
        return kExitOk;
    }
    // The terminal's answerer has its own message for a captcha that nobody can answer, so no
    // second one is added here.
    if (!attempt.captchaRefused) {
        std::cerr << "kelvarin-cli: " << SignInFailure(attempt.result) << "\n";
    } else {
        needPerson("a captcha to sign in");
    }
    if (attempt.result == SignInResult::kWrongPassword) {
        needPerson("a new password, as the platform refused the one given");
    }
    // No answer from the platform has its own status, so a caller can tell it from a refusal.
    return attempt.result == SignInResult::kNoAnswer ? kExitUnreachable : kExitRefused;
}

}  // namespace kelvarin::cli
