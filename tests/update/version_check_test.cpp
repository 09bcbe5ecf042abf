/*
 * Runs the version check against a sandbox site and follows its answer into the update record. A
 * test picks the document or status the site serves, calls CheckForUpdate or AnnounceUpdate with
 * the fixture's session, then looks at the result, mostly through CurrentUpdateInfo. That record
 * persists between checks: a readable or malformed answer replaces it, a failed request leaves it
 * alone. The last two suites need no site; they check the notice text and the page addresses.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <filesystem>
#include <sstream>

#include "base/version.h"
#include "maker_sandbox.h"
#include "transport/gtk.h"
#include "update/startup_check.h"
#include "update/update_api.h"

namespace kelvarin {
namespace {

using sandbox::MakerSite;
using sandbox::VersionDocument;

class VersionCheckTest : public testing::MakerSandboxTest {};

// "/trell2/version.js?version=16&" + a fraction printed with "%.8f" + "&g_tk=0".
bool IsVersionTarget(const std::string& target) {
    const std::string head = "/trell2/version.js?version=16&";
    const std::string tail = "&g_tk=0";
    // The exact length is tested first, so head and tail cannot overlap and the middle is ten
    // characters: one digit, the point and eight decimals, as in 0.12345678.
    if (target.size() != head.size() + 10 + tail.size() || !target.starts_with(head) ||
        !target.ends_with(tail)) {
        return false;
    }
    const std::string fraction = target.substr(head.size(), 10);
    for (size_t i = 0; i < fraction.size(); ++i) {
        const bool digit = std::isdigit(static_cast<unsigned char>(fraction[i])) != 0;
        if (i == 1 ? fraction[i] != '.' : !digit) {
            return false;
        }
    }
    // 0.999999996 rounds up to 1.00000000 in this format, so a leading 1 is valid too.
    return fraction[0] == '0' || fraction[0] == '1';
}

TEST_F(VersionCheckTest, AsksInTheSitesFormWithTokenAndReferer) {
    UpdateApi action{session_};
    std::string answer;
    ASSERT_TRUE(FetchVersionInfo(action, answer));
    EXPECT_NE(answer.find("\"version\":16"), std::string::npos);

    const auto requests = sandbox_->Requests();
    // Shows that one fetch sends one request, and guards the access to requests[0].
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests[0];
    EXPECT_EQ(request.method, "GET");
    EXPECT_TRUE(IsVersionTarget(request.target)) << request.target;
    std::string referer;
    for (const auto& [name, value] : request.headers) {
        if (name == "Referer") {
            referer = value;
        }
    }
    // If the header is missing, referer stays empty and the comparison fails.
    EXPECT_EQ(referer, "http://" + host_ + "/client/trellvox");
}

TEST_F(VersionCheckTest, NoUpdateKeepsTheProgramRunningWithTheSitesValues) {
    EXPECT_FALSE(CheckForUpdate(session_));
    const UpdateInfo info = CurrentUpdateInfo();
    // The 16 comes from the site's document, as a failed check would leave 0 here. An equal number
    // is not an update.
    EXPECT_EQ(info.version, 16);
    EXPECT_EQ(info.default_confis_msg, "谢谢大家给我送钱啊！") << "sent in the legacy code page";
}

TEST_F(VersionCheckTest, AnUpdateFillsTheRecord) {
    site_->SetVersionDocument(VersionDocument::Update);
    EXPECT_TRUE(CheckForUpdate(session_));
    const UpdateInfo info = CurrentUpdateInfo();
    EXPECT_EQ(info.version, MakerSite::kNewVersion);
    EXPECT_EQ(info.version_name, MakerSite::kNewRelease);
    EXPECT_EQ(info.update_size, static_cast<std::int32_t>(site_->package().size()));
    EXPECT_FALSE(info.force_update);
    EXPECT_EQ(info.update_url, SiteUrl(MakerSite::kPackagePath));
    EXPECT_EQ(info.alert_url, SiteUrl(MakerSite::kAlertPath));

    // The second check overwrites the record of the first: force_update goes from false to true.
    site_->SetVersionDocument(VersionDocument::ForcedUpdate);
    EXPECT_TRUE(CheckForUpdate(session_));
    EXPECT_TRUE(CurrentUpdateInfo().force_update);
}

// The record is filled first, so the empty values must come from the second check. A malformed
// answer still counts as an answer: it even clears the message, which does not fall back to its
// built-in text.
TEST_F(VersionCheckTest, AMalformedDocumentEmptiesTheRecordAndMeansNoUpdate) {
    site_->SetVersionDocument(VersionDocument::Update);
    ASSERT_TRUE(CheckForUpdate(session_));
    site_->SetVersionDocument(VersionDocument::Malformed);
    EXPECT_FALSE(CheckForUpdate(session_));
    const UpdateInfo info = CurrentUpdateInfo();
    EXPECT_EQ(info.version, 0);
    EXPECT_EQ(info.update_url, "");
    EXPECT_EQ(info.default_confis_msg, "");
}

TEST_F(VersionCheckTest, AFailedCheckKeepsWhatTheRecordHad) {
    // An error status counts as a failed check, so the record still has its initial values:
    // version 0 and the built-in message.
    site_->SetVersionStatus(500);
    EXPECT_FALSE(CheckForUpdate(session_));
    EXPECT_EQ(CurrentUpdateInfo().default_confis_msg, "谢谢大家给我送钱啊！");
    EXPECT_EQ(CurrentUpdateInfo().version, 0);

    UpdateApi action{session_};
    // The marker value shows that a failed fetch does not write to its output argument.
    std::string answer = "untouched";
    EXPECT_FALSE(FetchVersionInfo(action, answer));
    EXPECT_EQ(answer, "untouched");

    sandbox_->Stop();  // the site is now unreachable
    EXPECT_FALSE(CheckForUpdate(session_));
    EXPECT_EQ(CurrentUpdateInfo().version, 0);
    // The initial open_url is too short to open, so a failed check leaves no page to show.
    EXPECT_FALSE(ShouldOpenAddress(CurrentUpdateInfo().open_url));
}

// AnnounceUpdate makes the check itself, so no CheckForUpdate call comes before it.
TEST_F(VersionCheckTest, TheRunnerSaysSoOnlyWhenAnUpdateExists) {
    std::ostringstream quiet;
    EXPECT_FALSE(AnnounceUpdate(session_, quiet));
    EXPECT_EQ(quiet.str(), "");

    site_->SetVersionDocument(VersionDocument::ForcedUpdate);
    std::ostringstream err;
    EXPECT_TRUE(AnnounceUpdate(session_, err));
    EXPECT_EQ(err.str(), std::string("kelvarin-cli: version ") + MakerSite::kNewRelease +
                             " is available; this is " KELVARIN_VERSION_TEXT
                             ", and the update is compulsory: " +
                             SiteUrl(MakerSite::kAlertPath) + "\n");
}

// The offer of the demo's package, which holds no program: were it made again after the
// install, the restarted program (still the old version) would be offered it for ever.
TEST_F(VersionCheckTest, TheSandboxEndsItsOfferOnceThePackageWasFetchedWhole) {
    site_->SetVersionDocument(VersionDocument::Update);
    site_->SetOfferEndsOnceFetched(true);
    const std::filesystem::path folder = ::testing::TempDir() + "/offer-ends";
    // The temporary folder can outlive a test run, so leftovers are removed before use.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);

    PackageJob cancelled = JobInto(folder);
    // The job's running flag is already false when the download starts, so the cancellation does
    // not depend on timing. The job holds only a pointer, so the flag must outlive the download.
    const std::atomic<bool> stopped{false};
    cancelled.running = &stopped;
    EXPECT_EQ(DownloadPackage(cancelled).outcome, UpdateOutcome::Cancelled);
    EXPECT_TRUE(CheckForUpdate(session_)) << "a download given up leaves the offer standing";

    EXPECT_EQ(DownloadPackage(JobInto(folder)).outcome, UpdateOutcome::Installed);
    EXPECT_TRUE(site_->packageFetched());
    EXPECT_FALSE(CheckForUpdate(session_)) << "the program counts as updated";

    // Setting a document renews the offer, although the package has already been fetched.
    site_->SetVersionDocument(VersionDocument::Update);
    EXPECT_TRUE(CheckForUpdate(session_)) << "a new offer starts afresh";
    std::filesystem::remove_all(folder);
}

TEST(UpdateNoticeTest, NamesTheReleasesAndShowsControlCharactersAsQuestionMarks) {
    // The release name may be empty; the line then gives both version numbers, here 18 and 16.
    // Only the ESC byte becomes "?", so ESC [2J, which clears a terminal, prints as ?[2J. In these
    // literals "[" ends the hex escape, as it is no hex digit.
    const struct {
        const char* name;
        const char* line;
    } cases[] = {
        {"2.2.0", "version 2.2.0 is available; this is " KELVARIN_VERSION_TEXT ": http://m/?[2Jx"},
        {"", "a newer version (number 18) is available; this is " KELVARIN_VERSION_TEXT
             " (number 16): http://m/?[2Jx"},
        {"3\x1b[1m",
         "version 3?[1m is available; this is " KELVARIN_VERSION_TEXT ": http://m/?[2Jx"},
    };
    for (const auto& c : cases) {
        UpdateInfo info;
        info.version = 18;
        info.version_name = c.name;
        info.alert_url = "http://m/\x1b[2Jx";
        EXPECT_EQ(UpdateNoticeLine(info), c.line) << c.name;
    }
}

TEST(MakerAddressTest, PagesLieOnTheConfiguredSite) {
    Services services;
    services.makerSiteHost = "maker.example:8080";
    EXPECT_EQ(MakerClientPage(services), "http://maker.example:8080/client/trellvox");
    EXPECT_EQ(MakerDownloadPage(services), "http://maker.example:8080/download.html");
    EXPECT_EQ(MakerHomePage(services), "http://maker.example:8080/");
    EXPECT_EQ(MakerNoticePage(services),
              "http://maker.example:8080/trell2/notice_v5.html?version=16");
}

}  // namespace
}  // namespace kelvarin
