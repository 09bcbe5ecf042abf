#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "maker/maker_site.h"
#include "sandbox.h"
#include "transport/platform_session.h"
#include "transport/services.h"
#include "update/package_installer.h"
#include "update/update_api.h"
#include "update/update_info.h"

namespace kelvarin::testing {

// The in-process sandbox with the maker's site, every service host pointed at it, and the
// process-wide update record back at its defaults.
class MakerSandboxTest : public ::testing::Test {
protected:
    void SetUp() override {
        sandbox::SandboxOptions options;
        options.port = 0;
        options.quiet = true;
        sandbox_ = std::make_unique<sandbox::Sandbox>(options);
        auto site = std::make_unique<sandbox::MakerSite>();
        site_ = site.get();
        sandbox_->AddService(std::move(site));
        ASSERT_TRUE(sandbox_->Start());
        host_ = "127.0.0.1:" + std::to_string(sandbox_->port());
        session_.SetServices(Services::AllAt(host_));
        SetCurrentUpdateInfo(UpdateInfo{});
    }

    void TearDown() override {
        ::unsetenv("http_proxy");
        SetCurrentUpdateInfo(UpdateInfo{});
        sandbox_->Stop();
    }

    std::string SiteUrl(const std::string& path) const { return "http://" + host_ + path; }

    // The package job the download window builds from a version check against the site.
    PackageJob JobInto(const std::filesystem::path& targetFolder) {
        EXPECT_TRUE(CheckForUpdate(session_));
        const UpdateInfo info = CurrentUpdateInfo();
        PackageJob job;
        job.url = info.update_url;
        job.size = info.update_size;
        job.targetFolder = targetFolder;
        job.publicKey = site_->publicKey();
        return job;
    }

    std::unique_ptr<sandbox::Sandbox> sandbox_;
    sandbox::MakerSite* site_ = nullptr;
    std::string host_;
    PlatformSession session_;  // pointed at the site
};

}  // namespace kelvarin::testing
