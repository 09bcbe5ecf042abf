/*
 * A small shell script takes the place of the program: it writes the settings folder and arguments
 * it was started with to a file, which the test awaits and compares. A missing executable must
 * then be reported as a failure.
 */
#include "gui/update/program_restart.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "gui_test_support.h"
#include "scoped_temp_home.h"

namespace kelvarin::gui::test {
namespace {

// A file that cannot be opened gives an empty string.
std::string ReadText(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ProgramRestartTest, TheNewProcessGetsTheArgumentsAndTheSettingsFolder) {
    kelvarin::test::ScopedTempHome home;
    // The spaces show that the path arrives whole.
    const std::filesystem::path folder = home.root() / "settings of user";
    const std::filesystem::path program = home.root() / "kelvarin";
    const std::filesystem::path seen = home.root() / "seen.txt";
    {
        // The block closes the script before it is started; a file still open for writing may be
        // refused execution.
        std::ofstream script(program);
        // Written under another name and then renamed, so the awaited file is complete once it
        // exists.
        script << "#!/bin/sh\nprintf '%s|%s|%s\\n' \"$KELVARIN_HOME\" \"$1\" \"$2\" > \""
               << seen.string() << ".part\"\nmv \"" << seen.string() << ".part\" \""
               << seen.string() << "\"\n";
    }
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);

    RestartCommand command;
    command.executable = QString::fromStdString(program.string());
    command.arguments = {QStringLiteral("--time-scale"), QStringLiteral("240")};
    command.settingsFolder = folder;
    ASSERT_TRUE(StartProgramAgain(command));
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(seen); }));
    EXPECT_EQ(ReadText(seen), folder.string() + "|--time-scale|240\n");

    command.executable = QString::fromStdString((home.root() / "missing").string());
    EXPECT_FALSE(StartProgramAgain(command));
}

}  // namespace
}  // namespace kelvarin::gui::test
