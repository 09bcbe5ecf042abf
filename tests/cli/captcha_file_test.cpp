/*
 * Checks that a captcha image is written to a folder under a name chosen from its first bytes, and
 * that its content arrives unchanged. Each test works in a temporary folder of its own and reads
 * the files back in binary. Saving again, a link in the way and a missing folder are covered too.
 */
#include "cli/captcha_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "scoped_temp_home.h"

namespace kelvarin::cli {
namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(CaptchaFile, TheImageIsSavedUnderTheNameOfItsKind) {
    const test::ScopedTempHome temp;
    const std::pair<std::string, const char*> cases[] = {
        {"\x89PNG\r\n", "captcha.png"},
        {"GIF89a", "captcha.gif"},
        {"BM....", "captcha.bmp"},
        {"\xff\xd8\xff", "captcha.jpg"},
    };
    for (const auto& [image, name] : cases) {
        const auto path = SaveCaptchaImage(temp.root(), image);
        ASSERT_TRUE(path) << name;
        EXPECT_EQ(*path, temp.root() / name);
        EXPECT_EQ(ReadBytes(*path), image) << name;
    }
    // A second captcha replaces the first.
    const auto again = SaveCaptchaImage(temp.root(), "GIF89a second");
    ASSERT_TRUE(again);
    EXPECT_EQ(ReadBytes(*again), "GIF89a second");
}

TEST(CaptchaFile, ALinkUnderTheCaptchasNameKeepsItsTargetUntouched) {
    const test::ScopedTempHome temp;
    const fs::path folder = temp.root() / "settings";
    fs::create_directories(folder);
    const fs::path target = temp.root() / "elsewhere.txt";
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the image is saved.
    std::ofstream(target, std::ios::binary) << "precious";
    fs::create_symlink(target, folder / "captcha.gif");

    const auto path = SaveCaptchaImage(folder, "GIF89a from the server");
    ASSERT_TRUE(path);
    EXPECT_EQ(ReadBytes(target), "precious");
    // The link itself must be replaced by a regular file; writing through it would overwrite the
    // target.
    EXPECT_FALSE(fs::is_symlink(*path));
    EXPECT_EQ(ReadBytes(*path), "GIF89a from the server");
}

TEST(CaptchaFile, AFolderThatCannotBeWrittenIsReported) {
    const test::ScopedTempHome temp;
    // The missing folder is not created on the way: the result is empty instead.
    EXPECT_FALSE(SaveCaptchaImage(temp.root() / "missing", "GIF89a"));
}

}  // namespace
}  // namespace kelvarin::cli
