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
#include "maker/maker_site.h"
#include "sandbox.h"
#include "scoped_temp_home.h"
#include "transport/services.h"
#include "update/action_update.h"
#include "update/package_installer.h"
#include "update/update_info.h"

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

// The in-process sandbox with the maker's site offering version 17, and a program folder of
// the running version: the update's files exist there in their old form, beside the program.
class UpdateSandboxTest : public ::testing::Test {
public:
    // Writes a file of the program folder.
    void Write(const std::string& name, const std::string& bytes) const {
        std::filesystem::create_directories((program_ / name).parent_path());
        std::ofstream(program_ / name, std::ios::binary) << bytes;
    }

protected:
    void SetUp() override {
        WebView::SetDefaultMode(WebView::Mode::kTextBrowser);
        sandbox::SandboxOptions options;
        options.port = 0;
        options.quiet = true;
        sandbox_ = std::make_unique<sandbox::Sandbox>(options);
        auto site = std::make_unique<sandbox::MakerSite>();
        site_ = site.get();
        sandbox_->AddService(std::move(site));
        ASSERT_TRUE(sandbox_->Start());
        host_ = "127.0.0.1:" + std::to_string(sandbox_->port());
        SetServices(Services::AllAt(host_));
        SetCurrentUpdateInfo(UpdateInfo{});
        site_->SetVersionDocument(sandbox::VersionDocument::Update);

        program_ = home_.root() / "program";
        Write("kelvarin", std::string("old program\0\x01\x02", 14));
        Write("kelvarin-17.txt", "old notes\n");
        Write("share/kelvarin/demo-tool.sh", "#!/bin/sh\necho kelvarin 16\n");
        oldFiles_ = ReadFolder(program_);
    }

    void TearDown() override {
        SetServices(Services{});
        SetCurrentUpdateInfo(UpdateInfo{});
        sandbox_->Stop();
    }

    // The job the download window gets from a version check against the site.
    PackageJob Job() {
        EXPECT_TRUE(CheckForUpdate());
        const UpdateInfo info = CurrentUpdateInfo();
        PackageJob job;
        job.url = info.update_url;
        job.size = info.update_size;
        job.targetFolder = program_;
        job.publicKey = site_->publicKey();
        return job;
    }

    void ExpectOldFiles() const { EXPECT_EQ(ReadFolder(program_), oldFiles_); }

    void ExpectNewFiles() const {
        const FolderContents files = ReadFolder(program_);
        EXPECT_EQ(files.at("kelvarin"), oldFiles_.at("kelvarin"));  // not in the package
        EXPECT_EQ(files.at("kelvarin-17.txt").rfind("Kelvarin 17", 0), 0u);
        EXPECT_EQ(files.at("share/kelvarin/demo-tool.sh"), "#!/bin/sh\necho kelvarin 17\n");
        EXPECT_EQ(files.at("share/kelvarin/demo-data.bin").size(), 80u * 1024u);
        EXPECT_EQ(files.size(), 4u);
    }

    kelvarin::test::ScopedTempHome home_;
    std::filesystem::path program_;
    FolderContents oldFiles_;
    std::unique_ptr<sandbox::Sandbox> sandbox_;
    sandbox::MakerSite* site_ = nullptr;
    std::string host_;
    MessageBoxRecorder boxes_;
};

}  // namespace kelvarin::gui::test
