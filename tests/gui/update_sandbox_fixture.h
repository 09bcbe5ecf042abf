#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "gui/common/web_view.h"
#include "gui_test_support.h"
#include "maker_sandbox.h"
#include "scoped_temp_home.h"

namespace kelvarin::gui::test {

// Every regular file below a folder, by relative name, with its bytes.
using FolderContents = std::map<std::string, std::string>;

inline FolderContents ReadFolder(const std::filesystem::path& root) {
    FolderContents files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            files[std::filesystem::relative(entry.path(), root).string()] = bytes.str();
        }
    }
    return files;
}

// The in-process sandbox with the maker's site offering the next version, and a program folder of
// the running version: the update's files exist there in their old form, beside the program.
class UpdateSandboxTest : public kelvarin::testing::MakerSandboxTest {
public:
    // Writes a file of the program folder.
    void Write(const std::string& name, const std::string& bytes) const {
        std::filesystem::create_directories((program_ / name).parent_path());
        std::ofstream(program_ / name, std::ios::binary) << bytes;
    }

protected:
    // The package's note, which names the release it brings.
    static constexpr const char* kNotes = "kelvarin-" KELVARIN_OFFERED_RELEASE ".txt";

    void SetUp() override {
        WebView::SetDefaultMode(WebView::Mode::kTextBrowser);
        MakerSandboxTest::SetUp();
        site_->SetVersionDocument(sandbox::VersionDocument::Update);

        program_ = home_.root() / "program";
        Write("kelvarin", std::string("old program\0\x01\x02", 14));
        Write(kNotes, "old notes\n");
        Write("share/kelvarin/demo-tool.sh", "#!/bin/sh\necho kelvarin 16\n");
        oldFiles_ = ReadFolder(program_);
    }

    // The job the download window gets from a version check against the site.
    PackageJob Job() { return JobInto(program_); }

    void ExpectOldFiles() const { EXPECT_EQ(ReadFolder(program_), oldFiles_); }

    void ExpectNewFiles() const {
        const FolderContents files = ReadFolder(program_);
        EXPECT_EQ(files.at("kelvarin"), oldFiles_.at("kelvarin"));  // not in the package
        EXPECT_TRUE(files.at(kNotes).starts_with("Kelvarin " KELVARIN_OFFERED_RELEASE));
        EXPECT_EQ(files.at("share/kelvarin/demo-tool.sh"),
                  "#!/bin/sh\necho kelvarin " KELVARIN_OFFERED_RELEASE "\n");
        EXPECT_EQ(files.at("share/kelvarin/demo-data.bin").size(), 80u * 1024u);
        EXPECT_EQ(files.size(), 4u);
    }

    kelvarin::test::ScopedTempHome home_;
    std::filesystem::path program_;
    FolderContents oldFiles_;
    MessageBoxRecorder boxes_;
};

}  // namespace kelvarin::gui::test
