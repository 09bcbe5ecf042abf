#include "gui/update/update_check_thread.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "gui_test_support.h"
#include "update/action_update.h"
#include "update/update_info.h"

namespace kelvarin::gui::test {
namespace {

struct CheckCase {
    const char* name;
    bool answered;  // the maker's site answered
    int version;    // the version it offers
    bool forceUpdate;
    const char* openUrl;
    bool endsProgram;
    std::vector<std::string> pagesOpened;
};

// Keeps ctest's lines short: the case's name instead of its bytes, in place of its index (a
// name generator as well would have ctest show the name twice).
void PrintTo(const CheckCase& c, std::ostream* out) {
    *out << c.name;
}

class UpdateCheckThreadTest : public ::testing::TestWithParam<CheckCase> {
protected:
    void TearDown() override { SetCurrentUpdateInfo(UpdateInfo{}); }
};

TEST_P(UpdateCheckThreadTest, TheOutcomeOfTheCheckReachesTheWindows) {
    const CheckCase& c = GetParam();
    SetCurrentUpdateInfo(UpdateInfo{});
    MessageBoxRecorder boxes;
    std::vector<std::string> opened;
    int ended = 0;
    std::optional<UpdateCheckThread> thread;
    thread.emplace(
        [&] {
            if (!c.answered) {
                return false;
            }
            UpdateInfo info;
            info.version = c.version;
            info.force_update = c.forceUpdate;
            info.open_url = c.openUrl;
            SetCurrentUpdateInfo(info);
            return info.HasNewerVersion();
        },
        [&](const std::string& address) { opened.push_back(address); }, [&] { ++ended; });
    ASSERT_TRUE(WaitUntil([&] { return thread->Finished(); }));
    const bool quit = thread->QuitRequested();
    thread.reset();

    EXPECT_EQ(quit, c.endsProgram);
    EXPECT_EQ(ended, c.endsProgram ? 1 : 0);
    EXPECT_EQ(boxes.shown().size(), c.endsProgram ? 1u : 0u);
    std::vector<std::string> expected = c.pagesOpened;
    for (auto& page : expected) {
        if (page == "download") {
            page = MakerDownloadPage();
        }
    }
    EXPECT_EQ(opened, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateCheckThreadTest,
    ::testing::Values(
        CheckCase{"NoAnswer", false, 0, false, "", false, {}},
        CheckCase{"SameVersion",
                  true,
                  PROGRAM_VERSION,
                  true,
                  "http://maker/open",
                  false,
                  {"http://maker/open"}},
        CheckCase{"NewerOptional",
                  true,
                  PROGRAM_VERSION + 1,
                  false,
                  "http://maker/open",
                  false,
                  {"http://maker/open"}},
        CheckCase{"NewerCompulsory",
                  true,
                  PROGRAM_VERSION + 1,
                  true,
                  "http://maker/open",
                  true,
                  {"download", "http://maker/open"}},
        CheckCase{"OneCharacterOpenUrl", true, PROGRAM_VERSION + 1, false, "x", false, {}}));

}  // namespace
}  // namespace kelvarin::gui::test
