// Texts made with StringPrintf under a user's locale that writes a decimal comma.
#include "base/string_format.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "game/game_config.h"
#include "login/platform_login.h"

extern char** environ;

namespace kelvarin {
namespace {

// The process under de_DE.UTF-8, as the desktop program runs under its user's locale, for
// the life of the object. The locale is compiled for the test into a folder of its own, so
// that the machine need not have it (localedef needs the sources of the locales package,
// which scripts/install-deps installs).
class CommaLocale {
public:
    CommaLocale() {
        char folder[] = "/tmp/kelvarin-locale-XXXXXX";
        if (::mkdtemp(folder) == nullptr) {
            return;
        }
        folder_ = folder;
        const std::string target = folder_ + "/de_DE.UTF-8";
        const char* argv[] = {"localedef", "-i", "de_DE", "-f", "UTF-8", target.c_str(), nullptr};
        pid_t pid = 0;
        if (::posix_spawnp(&pid, "localedef", nullptr, nullptr, const_cast<char**>(argv),
                           environ) != 0) {
            return;
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::setenv("LOCPATH", folder_.c_str(), 1);
        active_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    }
    ~CommaLocale() {
        std::setlocale(LC_ALL, "C");
        ::unsetenv("LOCPATH");
        if (!folder_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(folder_, ignored);
        }
    }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    bool active() const { return active_; }

private:
    std::string folder_;
    bool active_ = false;
};

TEST(StringPrintf, WritesADecimalPointUnderALocaleWithADecimalComma) {
    const CommaLocale comma;
    ASSERT_TRUE(comma.active())
        << "localedef made no de_DE.UTF-8: is the locales package installed?";
    char direct[16];
    std::snprintf(direct, sizeof direct, "%.1f", 0.5);
    ASSERT_STREQ(direct, "0,5") << "the locale writes no decimal comma";

    EXPECT_EQ(StringPrintf("%.8f|%d|%s", 0.53417763, 1234567, "开始"), "0.53417763|1234567|开始");
    // The cache-busting numbers of the requests.
    EXPECT_EQ(CheckAccountPath("10001", 0.53417763),
              "/check?uin=10001&appid=15000101&r=0.53417763");
    EXPECT_EQ(CaptchaImagePath("10001", "", 0.25), "/getimage?aid=15000101&r=0.25000000");
    EXPECT_EQ(GameConfigPath(0.125), std::string(kGameConfigPath) + "?0.12500000");
    // On any thread, and the thread's own formatting keeps the user's locale.
    std::string elsewhere;
    std::thread([&] { elsewhere = StringPrintf("%.2f", 1.5); }).join();
    EXPECT_EQ(elsewhere, "1.50");
    std::snprintf(direct, sizeof direct, "%.1f", 0.5);
    EXPECT_STREQ(direct, "0,5");
}

}  // namespace
}  // namespace kelvarin
