/*
 * Loads host names from JSON files and compares them with a default-constructed Services. Each
 * field stands alone: a bad value falls back to its default while good ones in the same file still
 * apply, and an unreadable file leaves the defaults.
 */
#include "transport/services.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

namespace kelvarin {
namespace {

TEST(Services, AFileOverridesOnlyValidHostNames) {
    // The process id keeps test runs in parallel from sharing a file.
    const auto file = std::filesystem::temp_directory_path() /
                      ("kelvarin-services-" + std::to_string(::getpid()) + ".json");
    // The refused values are a path, a space, a port above 65535 and a number instead of text; the
    // unknown key is ignored. The stream is a temporary, so it is flushed and closed before the
    // file is loaded.
    std::ofstream(file) << R"({"loginHost": "127.0.0.1:8347", "gameApiHost": "game.example.test",
        "captchaHost": "evil.test/path?x=", "qzoneHost": "a b", "staticHost": "h:99999",
        "makerSiteHost": 5, "unknownHost": "x"})";
    const Services services = LoadServices(file);
    std::filesystem::remove(file);

    const Services defaults;
    EXPECT_EQ(services.loginHost, "127.0.0.1:8347");
    EXPECT_EQ(services.gameApiHost, "game.example.test");
    EXPECT_EQ(services.captchaHost, defaults.captchaHost);
    EXPECT_EQ(services.qzoneHost, defaults.qzoneHost);
    EXPECT_EQ(services.staticHost, defaults.staticHost);
    EXPECT_EQ(services.makerSiteHost, defaults.makerSiteHost);
    // Built from qzoneHost, which kept its default because "a b" was refused.
    EXPECT_EQ(services.QzoneHomePage(), "http://qzone.qq.com/");
}

TEST(Services, AMissingOrBrokenFileGivesTheDefaults) {
    const Services missing = LoadServices("/nonexistent/services.json");
    EXPECT_EQ(missing.loginHost, Services{}.loginHost);
    const auto file = std::filesystem::temp_directory_path() /
                      ("kelvarin-services-bad-" + std::to_string(::getpid()) + ".json");
    std::ofstream(file) << "{not json";
    EXPECT_EQ(LoadServices(file).accountCheckHost, Services{}.accountCheckHost);
    std::filesystem::remove(file);

    // Nested past the parser's limit: unreadable like any other broken file, not an end.
    const Services nested = LoadServices(KELVARIN_TRANSPORT_FIXTURES "/nested_services.json");
    EXPECT_EQ(nested.loginHost, Services{}.loginHost);
}

}  // namespace
}  // namespace kelvarin
