/*
 * Runs DownloadPackage against a local sandbox site and checks the whole course of an update:
 * download, size, signature, unpacking into a temporary folder, and the reported outcome. Tests
 * start from a job that would succeed and change the job or the site to reach one failure, then
 * check that the target folder is still empty. Raw servers stand in where a transfer has to break
 * off or crawl. The last test covers the message shown for an outcome.
 */
#include "update/package_installer.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "maker/zip_writer.h"
#include "maker_sandbox.h"
#include "raw_http_server.h"
#include "temp_folder.h"
#include "update/package_download.h"
#include "update/package_signature.h"
#include "update/update_api.h"

namespace kelvarin {
namespace {

using sandbox::MakerSite;
using sandbox::VersionDocument;
using Names = std::set<std::string>;

// Gives each test a sandbox site that offers an update and an empty target folder of its own.
class PackageInstallerTest : public testing::MakerSandboxTest {
protected:
    void SetUp() override {
        // Has to run first, as the next line already uses site_.
        MakerSandboxTest::SetUp();
        site_->SetVersionDocument(VersionDocument::Update);
    }

    // Builds a fresh job on each call, so a test that changes the services or the announced size
    // does that before calling it.
    PackageJob Job() { return JobInto(target_.path()); }

    // Works because target_ starts out empty; a staging folder left behind would fail it as well
    // as a placed file.
    void ExpectNothingWritten() { EXPECT_TRUE(target_.Contents().empty()); }

    testing::TempFolder target_;
};

TEST_F(PackageInstallerTest, AVerifiedPackageOfTheExactSizeIsInstalled) {
    const UpdateResult result = DownloadPackage(Job());
    ASSERT_EQ(result.outcome, UpdateOutcome::Installed);
    EXPECT_EQ(result.failure, UpdateFailure::None);
    // The whole set is compared, so a leftover staging folder or an extra file fails here too.
    // Folders are listed with a trailing slash.
    EXPECT_EQ(target_.Contents(),
              (Names{"kelvarin-" KELVARIN_OFFERED_RELEASE ".txt", "share/", "share/kelvarin/",
                     "share/kelvarin/demo-data.bin", "share/kelvarin/demo-tool.sh"}));
    EXPECT_EQ(target_.Read("share/kelvarin/demo-tool.sh"),
              "#!/bin/sh\necho kelvarin " KELVARIN_OFFERED_RELEASE "\n");

    // The download names itself as the update downloader and asks past any cache.
    bool sawPackage = false;
    // The flag is needed because the header checks sit inside the loop and would pass unnoticed if
    // no request for the package had been recorded.
    for (const auto& request : sandbox_->Requests()) {
        if (request.target == MakerSite::kPackagePath) {
            sawPackage = true;
            for (const auto& [name, value] : request.headers) {
                if (name == "User-Agent") {
                    EXPECT_EQ(value, "ie-only1");
                }
                if (name == "Pragma") {
                    EXPECT_EQ(value, "no-cache");
                }
            }
        }
    }
    EXPECT_TRUE(sawPackage);
}

TEST_F(PackageInstallerTest, ProgressGoesByReadsToTheFullSize) {
    PackageJob job = Job();
    // The size has to exceed the largest 16-bit value, so that a count cut to 16 bits could not
    // reach job.size in the last report.
    ASSERT_GT(job.size, 65535);
    std::vector<std::int64_t> seen;
    job.progress = [&](std::int64_t received) { seen.push_back(received); };
    ASSERT_EQ(DownloadPackage(job).outcome, UpdateOutcome::Installed);

    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), job.size);
    // A read brings at most 1024 bytes, which sets a lower bound on the number of reports. For
    // 70000 bytes the division gives 68, and 69 reads would really be needed because 68 * 1024 is
    // 69632.
    EXPECT_GE(static_cast<std::int64_t>(seen.size()), job.size / 1024);
    std::int64_t previous = 0;
    for (const std::int64_t received : seen) {
        // The reports are running totals, not the size of each read. With previous starting at 0,
        // a first report of 0 fails as well as a repeated one.
        EXPECT_GT(received, previous);
        EXPECT_LE(received - previous, 1024);
        previous = received;
    }
}

// One way for an update to fail: arrange spoils the site or the job, and the other two fields hold
// the result expected from that.
struct FailureCase {
    const char* what;
    std::function<void(MakerSite&, PackageJob&)> arrange;
    UpdateOutcome outcome;
    UpdateFailure failure;
};

// ctest names the case by what goes wrong, in place of its index (a name generator as well
// would have ctest show the name twice).
void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.what;
}

// The fixture is already a gtest Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class PackageFailureTest : public PackageInstallerTest,
                           public ::testing::WithParamInterface<FailureCase> {};

TEST_P(PackageFailureTest, WritesNothingAndSaysWhy) {
    PackageJob job = Job();
    // Runs after the job was built, so a change to the site doesn't reach the job by itself. A
    // case that swaps the package must also set job.size.
    GetParam().arrange(*site_, job);
    const UpdateResult result = DownloadPackage(job);
    EXPECT_EQ(result.outcome, GetParam().outcome);
    EXPECT_EQ(result.failure, GetParam().failure);
    ExpectNothingWritten();
}

// The length must equal the job.size set by the case VerifiedButNotAZip, or that case would end at
// the size check and never reach the archive.
std::string NotAZip() {
    return std::string(70000, 'n');
}

// LongByAWholeRead puts the expected size on a read boundary with more than a full read still to
// come: for 70000 bytes it takes off 1024 + 368, leaving 68608, which is 67 * 1024. The outcomes
// differ by how far the download got: no connection, or an address that isn't HTTP, gives
// DownloadFailed without a failure reason, while a site that answers wrongly gives Failed with
// one.
INSTANTIATE_TEST_SUITE_P(
    Cases, PackageFailureTest,
    ::testing::Values(
        FailureCase{"Short", [](MakerSite&, PackageJob& job) { job.size += 1; },
                    UpdateOutcome::Failed, UpdateFailure::WrongSize},
        FailureCase{"Long", [](MakerSite&, PackageJob& job) { job.size -= 1; },
                    UpdateOutcome::Failed, UpdateFailure::WrongSize},
        FailureCase{"LongByAWholeRead",
                    [](MakerSite&, PackageJob& job) { job.size -= 1024 + job.size % 1024; },
                    UpdateOutcome::Failed, UpdateFailure::WrongSize},
        FailureCase{"MissingSignature",
                    [](MakerSite& site, PackageJob&) { site.SetSignatureMissing(true); },
                    UpdateOutcome::Failed, UpdateFailure::BadSignature},
        FailureCase{"SignatureOfOtherBytes",
                    [](MakerSite& site, PackageJob&) {
                        // A real signature, only made over different bytes, unlike the truncated
                        // one in the next case.
                        sandbox::PackageSigner signer;
                        site.SetSignature(signer.Sign("other bytes"));
                    },
                    UpdateOutcome::Failed, UpdateFailure::BadSignature},
        FailureCase{"TruncatedSignature",
                    [](MakerSite& site, PackageJob&) { site.SetSignature(std::string(63, 's')); },
                    UpdateOutcome::Failed, UpdateFailure::BadSignature},
        FailureCase{"SignedBySomeoneElse",
                    [](MakerSite&, PackageJob& job) { job.publicKey = kDefaultUpdatePublicKey; },
                    UpdateOutcome::Failed, UpdateFailure::BadSignature},
        FailureCase{"UnreadableKeySetting",
                    [](MakerSite&, PackageJob& job) { job.publicKey = "not a key"; },
                    UpdateOutcome::Failed, UpdateFailure::BadSignature},
        FailureCase{"VerifiedButNotAZip",
                    [](MakerSite& site, PackageJob& job) {
                        // Replaces the package while its signature still has to verify, since the
                        // expected failure comes from the step after the signature check.
                        site.SetPackage(NotAZip());
                        job.size = 70000;
                    },
                    UpdateOutcome::Failed, UpdateFailure::NotArchive},
        FailureCase{"MissingPackage", [](MakerSite&, PackageJob& job) { job.url += ".missing"; },
                    UpdateOutcome::Failed, UpdateFailure::WrongAnswer},
        FailureCase{"SiteUnreachable",
                    [](MakerSite&, PackageJob& job) { job.url = "http://127.0.0.1:1/p.zip"; },
                    UpdateOutcome::DownloadFailed, UpdateFailure::None},
        FailureCase{"NotAnHttpAddress",
                    [](MakerSite&, PackageJob& job) { job.url = "file:///etc/hostname"; },
                    UpdateOutcome::DownloadFailed, UpdateFailure::None}));

TEST_F(PackageInstallerTest, CancellingBetweenReadsWritesNothing) {
    PackageJob job = Job();
    std::atomic<bool> running{true};
    int reads = 0;
    // The job holds only a pointer, so running has to outlive both downloads below.
    job.running = &running;
    job.progress = [&](std::int64_t) {
        // Clears the flag from within the third report. The count staying at 3 then shows that the
        // flag is looked at before another read is taken.
        if (++reads == 3) {
            running = false;
        }
    };
    EXPECT_EQ(DownloadPackage(job).outcome, UpdateOutcome::Cancelled);
    EXPECT_EQ(reads, 3) << "no read is taken once running is cleared";
    ExpectNothingWritten();

    // Cleared after the last read: still nothing is installed.
    running = true;
    // The same job is used again, which is why running had to be set back to true. The total
    // reaches job.size only with the last read, so this cancel falls between the download and the
    // install.
    job.progress = [&](std::int64_t received) {
        if (received == job.size) {
            running = false;
        }
    };
    EXPECT_EQ(DownloadPackage(job).outcome, UpdateOutcome::Cancelled);
    ExpectNothingWritten();
}

TEST_F(PackageInstallerTest, AnInterruptedDownloadWritesNothing) {
    const std::string package = site_->package();
    // Signed over the whole package, so the signature file itself is in order and the expected
    // WrongSize comes from the missing half. Both strings are declared before the server because
    // its handler refers to them.
    const std::string signature = sandbox::PackageSigner().Sign(package);
    testing::RawHttpServer server([&](const testing::RawHttpServer::Request& request) {
        if (request.target().ends_with(".sig")) {
            return testing::RawHttpServer::Answer(signature);
        }
        // Announces the whole package, sends half of it and closes.
        return "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(package.size()) + "\r\n\r\n" +
               package.substr(0, package.size() / 2);
    });
    // Filled in by hand because the address is the raw server's, while the size is that of the
    // whole package, of which only half arrives.
    PackageJob job;
    job.url = "http://" + server.host() + "/p.zip";
    job.size = static_cast<std::int64_t>(package.size());
    job.targetFolder = target_.path();
    job.publicKey = site_->publicKey();
    const UpdateResult result = DownloadPackage(job);
    EXPECT_EQ(result.outcome, UpdateOutcome::Failed);
    EXPECT_EQ(result.failure, UpdateFailure::WrongSize);
    ExpectNothingWritten();
}

// Sending 1 byte every 20 ms makes 50 bytes a second, far below the limit of 1024, and 300 bytes
// would take 6 seconds. With the stall time cut to 1 second the download is dropped long before
// that.
TEST(PackageDownloadTest, ADownloadThatTricklesBelowTheStallLimitIsGivenUp) {
    const std::string body(300, 'p');
    testing::RawHttpServer server([&](const testing::RawHttpServer::Request&) {
        return testing::RawHttpServer::Answer(body);
    });
    DownloadRequest request;
    // The defaults are checked here because the test shortens stallTime below and would not notice
    // a change to them otherwise.
    EXPECT_EQ(request.stallBytesPerSecond, 1024);
    EXPECT_EQ(request.stallTime, std::chrono::seconds{60});
    request.url = "http://" + server.host() + "/p.zip";
    request.expectedSize = static_cast<std::int64_t>(body.size());
    request.stallTime = std::chrono::seconds{1};

    // Whole at once: well above the limit.
    const DownloadResult whole = DownloadBytes(request);
    EXPECT_EQ(whole.status, DownloadStatus::Complete);
    EXPECT_EQ(whole.bytes, body);

    // A byte every 20 ms never stops, but would take six seconds.
    server.SetPace(1, std::chrono::milliseconds{20});
    const DownloadResult trickled = DownloadBytes(request);
    // A stalled transfer has no status of its own here: it shows as WrongSize, with the bytes that
    // did arrive kept in the result.
    EXPECT_EQ(trickled.status, DownloadStatus::WrongSize);
    EXPECT_LT(trickled.bytes.size(), body.size());
}

TEST_F(PackageInstallerTest, TheSignatureIsCheckedBeforeTheArchiveIsRead) {
    // A package whose entry would be refused anyway: with a bad signature it must not even be
    // looked at, so nothing is reported as refused.
    sandbox::ZipWriter zip;
    zip.AddFile("../evil", "x");
    zip.AddFile("good.txt", "y");
    const std::string package = zip.Finish();
    site_->SetPackage(package);
    // The announced size must follow the new package, or the job would carry the old size and fail
    // on that before the signature mattered.
    site_->SetAnnouncedSize(static_cast<std::int64_t>(package.size()));
    site_->SetSignature(std::string(64, '\0'));
    const UpdateResult bad = DownloadPackage(Job());
    EXPECT_EQ(bad.failure, UpdateFailure::BadSignature);
    // The archive does hold a name that gets refused, as the second run shows, so an empty list
    // means its entries were not examined.
    EXPECT_TRUE(bad.refused.empty());

    // From here on the site has to serve a matching signature again, as the second run installs
    // the very same package.
    site_->SetSignatureMissing(false);
    const UpdateResult good = DownloadPackage(Job());
    EXPECT_EQ(good.outcome, UpdateOutcome::Installed);
    // A refused entry doesn't fail the install: it is skipped and listed under its stored name,
    // and good.txt is still placed.
    EXPECT_EQ(good.refused, (std::vector<std::string>{"../evil"}));
    EXPECT_EQ(target_.Contents(), (Names{"good.txt"}));
}

TEST_F(PackageInstallerTest, ThroughTheProxyTheSiteIsAddressedByItsName) {
    // As in the demo: the client keeps its compiled-in host names and the sandbox is its proxy.
    session_.SetServices(Services{});
    ::setenv("http_proxy", ("http://" + host_).c_str(), 1);
    // Built after the services were set back to their defaults, so its URL carries the site's host
    // name and not the sandbox's address.
    PackageJob job = Job();
    EXPECT_EQ(job.url, std::string("http://") + MakerSite::kHost + MakerSite::kPackagePath);
    // The proxy variable belongs to the whole process, so it is removed straight after the
    // download, before any check can end the test.
    const UpdateResult result = DownloadPackage(job);
    ::unsetenv("http_proxy");
    EXPECT_EQ(result.outcome, UpdateOutcome::Installed);
    EXPECT_TRUE(target_.Read("kelvarin-" KELVARIN_OFFERED_RELEASE ".txt")
                    .starts_with("Kelvarin " KELVARIN_OFFERED_RELEASE));
    // Covers every recorded request, so one addressed to the sandbox directly would fail here even
    // though the install succeeded.
    for (const auto& request : sandbox_->Requests()) {
        EXPECT_EQ(request.host, MakerSite::kHost) << request.target;
    }
}

// MessageFor returns an optional, so each one is asserted before its fields are read. Installed
// and Failed both end the program, and Failed also opens the download page; after NoConnection or
// DownloadFailed the program keeps running and the text asks the user to try again.
TEST(UpdateMessageTest, EachOutcomeHasItsMessage) {
    const auto installed = MessageFor(UpdateOutcome::Installed);
    ASSERT_TRUE(installed);
    EXPECT_EQ(installed->text, "更新成功，请重新启动程序！");
    EXPECT_EQ(installed->caption, "更新成功");
    EXPECT_EQ(installed->icon, MessageIcon::Information);
    EXPECT_TRUE(installed->endsProgram);
    EXPECT_FALSE(installed->openDownloadPage);

    const auto failed = MessageFor(UpdateOutcome::Failed);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->text, "自动更新失败，请手动下载安装！");
    EXPECT_EQ(failed->caption, "更新失败");
    EXPECT_EQ(failed->icon, MessageIcon::Error);
    EXPECT_TRUE(failed->endsProgram);
    EXPECT_TRUE(failed->openDownloadPage);

    const auto noConnection = MessageFor(UpdateOutcome::NoConnection);
    ASSERT_TRUE(noConnection);
    EXPECT_EQ(noConnection->text, "连接网络失败，请稍候重试！");
    EXPECT_EQ(noConnection->icon, MessageIcon::Exclamation);
    EXPECT_FALSE(noConnection->endsProgram);

    const auto notOpened = MessageFor(UpdateOutcome::DownloadFailed);
    ASSERT_TRUE(notOpened);
    EXPECT_EQ(notOpened->text, "下载失败，请稍候重试！");
    EXPECT_EQ(notOpened->caption, "更新失败");
    EXPECT_FALSE(notOpened->endsProgram);

    // A cancelled update has no message, so callers must be ready for an empty result.
    EXPECT_FALSE(MessageFor(UpdateOutcome::Cancelled));
}

}  // namespace
}  // namespace kelvarin
