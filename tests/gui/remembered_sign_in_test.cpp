// Accounts signed in again on their remembered hash, without a window, against the in-process
// sandbox: what each kind of account ends with, two at once, and a sign-in given up.
#include "gui/login/remembered_sign_in.h"

#include <gtest/gtest.h>

#include <QTest>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "game/bootstrap.h"
#include "game/game_install.h"
#include "gui_test_support.h"
#include "login/password_digest.h"
#include "login/sign_in.h"
#include "raw_http_server.h"
#include "sandbox.h"
#include "scoped_temp_home.h"
#include "settings/account_lock.h"
#include "settings/account_record.h"
#include "transport/gtk.h"
#include "transport/platform_session.h"
#include "transport/services.h"

namespace kelvarin::gui::test {
namespace {

using Outcome = RememberedSignInResult::Outcome;
using PersonNeeded = RememberedSignInResult::PersonNeeded;

// Hashed for the records that should sign in; the refused case hashes another word. Both players
// of the two-account test use it, so only the uin tells them apart.
constexpr const char* kPassword = "kelvarin-demo";
// Has to be the uin of the one account FleetAccounts(1) gives in SetUp, or its sign-in has nobody
// to match.
constexpr std::uint32_t kFleetAccount = 20001;

// The sandbox with the demo accounts, one fleet account and the game, and a settings folder.
class RememberedSignInTest : public ::testing::Test {
protected:
    // Accounts and game go in before Start. With port 0 the system picks a free port, so the
    // number is known only afterwards and host_ is filled last; NewSession depends on it.
    void SetUp() override {
        sandbox::SandboxOptions options;
        options.port = 0;
        options.quiet = true;
        options.accounts = sandbox::DefaultDemoAccounts();
        for (auto& fleet : sandbox::FleetAccounts(1)) {
            options.accounts.push_back(fleet);
        }
        sandbox_ = std::make_unique<sandbox::Sandbox>(options);
        game_ = sandbox::InstallGame(*sandbox_);
        ASSERT_TRUE(sandbox_->Start());
        host_ = "127.0.0.1:" + std::to_string(sandbox_->port());
    }

    // Runs once the test body has returned, so its sign-ins and sessions are gone before the
    // sandbox stops answering. sandbox_ is set ahead of SetUp's assertion and is there even if the
    // start failed.
    void TearDown() override { sandbox_->Stop(); }

    const std::filesystem::path& folder() const { return home_.root(); }

    // The account's record as an earlier run left it.
    void SaveAccountFile(std::uint32_t uin, const std::string& hash, bool saveHash = true) {
        AccountRecord record;
        record.Update([&](AccountSettings& account) {
            account.uin = uin;
            account.hashs = hash;
            account.saveHash = saveHash;
        });
        // A fatal assertion returns only from the function it stands in, so after a failed save
        // the calling test still goes on.
        ASSERT_TRUE(SaveAccount(record, folder()));
    }

    // Every service points at the sandbox; a test that needs one elsewhere copies the services,
    // changes that host and sets them again.
    std::unique_ptr<PlatformSession> NewSession() const {
        auto session = std::make_unique<PlatformSession>();
        session->SetServices(Services::AllAt(host_));
        return session;
    }

    // Counts targets that start with the prefix: rfind from position 0 can match only there.
    // "/check?a=1" counts for "/check", while a "/check" further along does not.
    int Requests(const std::string& pathPrefix) const {
        int count = 0;
        for (const auto& request : sandbox_->Requests()) {
            count += request.target.rfind(pathPrefix, 0) == 0 ? 1 : 0;
        }
        return count;
    }

    // The account signed in to completion, as the window sees it.
    RememberedSignInResult SignIn(std::uint32_t uin, PlatformSession& session) {
        // Declared before the sign-in, whose callback writes to it, so that it is destroyed after
        // it.
        std::optional<RememberedSignInResult> result;
        RememberedSignIn signIn(folder(), uin, session,
                                [&](RememberedSignInResult r) { result = std::move(r); });
        EXPECT_TRUE(WaitUntil([&] { return result.has_value(); })) << uin;
        // On a timeout a default result goes back instead of an empty optional being read; the
        // failure is already recorded above.
        return result ? std::move(*result) : RememberedSignInResult{};
    }

    // First of the fields and so destroyed last: the folder outlives the sandbox and the game.
    kelvarin::test::ScopedTempHome home_;
    std::unique_ptr<sandbox::Sandbox> sandbox_;
    sandbox::GameInstallation game_;
    std::string host_;
};

// All rows share one sandbox, so each starts from an emptied folder, no other claim, a cleared
// request log and a new session. The paths are compared whole, so a repeated login fails a row as
// surely as a missing one.
TEST_F(RememberedSignInTest, EachKindOfAccountEndsAsItShouldWithOnlyTheRequestsItNeeds) {
    struct Case {
        const char* name;
        std::uint32_t uin;
        // Called after the clean-up, so what it saves or claims is still there when the sign-in
        // starts.
        std::function<void()> prepare;
        Outcome outcome;
        PersonNeeded personNeeded;
        std::vector<std::string> requests;  // the paths the sandbox saw, in order
    };
    // Lives outside the loop so that a claim made in prepare lasts through the sign-in; the
    // lambda's own locals would have let it go on return.
    std::optional<AccountLock> otherClaim;
    const Case cases[] = {
        {"a remembered hash",
         10001,
         [&] { SaveAccountFile(10001, HashPassword(kPassword)); },
         Outcome::kSignedIn,
         PersonNeeded::kNone,
         {"/check", "/login"}},
        {"an account that always wants a captcha",
         10002,
         [&] { SaveAccountFile(10002, HashPassword(kPassword)); },
         Outcome::kPersonNeeded,
         PersonNeeded::kCaptcha,
         {"/check"}},
        // Sent once and never again by itself: the platform locks accounts that keep trying.
        {"a hash the platform refuses",
         10001,
         [&] { SaveAccountFile(10001, HashPassword("wrong")); },
         Outcome::kPersonNeeded,
         PersonNeeded::kWrongPassword,
         {"/check", "/login"}},
        {"a record without a hash",
         10001,
         [&] { SaveAccountFile(10001, ""); },
         Outcome::kPersonNeeded,
         PersonNeeded::kNoRememberedHash,
         {}},
        {"a hash the user chose not to remember",
         10001,
         [&] { SaveAccountFile(10001, HashPassword(kPassword), false); },
         Outcome::kPersonNeeded,
         PersonNeeded::kNoRememberedHash,
         {}},
        {"no record at all",
         10001,
         [] {},
         Outcome::kPersonNeeded,
         PersonNeeded::kNoRememberedHash,
         {}},
        {"an account this program already plays",
         10001,
         [&] {
             // The record is a good one, so only the claim can stop this sign-in. The empty
             // request list shows that the claim is tried before the account check.
             SaveAccountFile(10001, HashPassword(kPassword));
             otherClaim.emplace(folder(), 10001);
             ASSERT_TRUE(otherClaim->held());
         },
         Outcome::kBusy,
         PersonNeeded::kNone,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder());
        // remove_all takes the folder itself as well, and the records need it back.
        std::filesystem::create_directories(folder());
        otherClaim.reset();
        sandbox_->ClearRequests();
        c.prepare();
        // A session signed in by an earlier row would still carry its token, and the rows that end
        // without a login expect 0.
        const auto session = NewSession();

        RememberedSignInResult result = SignIn(c.uin, *session);
        // Holds for the row without a record too: the uin asked for comes back in the result and
        // in its account.
        EXPECT_EQ(result.uin, c.uin);
        EXPECT_EQ(result.account.uin, c.uin);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.personNeeded, c.personNeeded);
        std::vector<std::string> paths;
        for (const auto& request : sandbox_->Requests()) {
            // Cuts the query off: "/check?a=1" becomes "/check". Without a '?' find gives npos and
            // substr keeps the whole target.
            paths.push_back(request.target.substr(0, request.target.find('?')));
        }
        EXPECT_EQ(paths, c.requests);

        if (c.outcome == Outcome::kSignedIn) {
            // The session carries the account's own login, and the claim comes with it.
            const std::string skey =
                session->cookies().Read("http://" + session->services().accountCheckHost, "skey");
            EXPECT_FALSE(skey.empty());
            // The sandbox tells whose skey this is, so a session holding another account's login
            // fails here.
            EXPECT_EQ(sandbox_->login().UinForSkey(session->skeyText()), std::to_string(c.uin));
            EXPECT_EQ(session->token(), ComputeGtk(session->skeyText()));
            ASSERT_TRUE(result.lock.has_value());
            EXPECT_TRUE(result.lock->held());
            // A second claim, made and dropped within this line, must find the account taken while
            // result.lock holds it.
            EXPECT_TRUE(AccountLock(folder(), c.uin).busy());
            EXPECT_TRUE(result.message.empty());
            continue;
        }
        EXPECT_FALSE(result.lock.has_value());
        EXPECT_EQ(session->token(), 0);
        if (c.outcome == Outcome::kBusy) {
            // The claim's own words, as the login window shows them.
            EXPECT_EQ(result.message, AccountLock(folder(), c.uin).message());
            // Two empty messages would pass the comparison above, so this rules them out.
            EXPECT_FALSE(result.message.empty());
        } else {
            // Left free for the login dialog to claim.
            EXPECT_TRUE(AccountLock(folder(), c.uin).held());
            EXPECT_TRUE(result.message.empty());
        }
    }
}

TEST_F(RememberedSignInTest, AnAccountCheckWithoutAnAnswerFailsWithTheLoginWindowsMessage) {
    // Takes every connection and closes it unanswered.
    kelvarin::testing::RawHttpServer silent(
        [](const kelvarin::testing::RawHttpServer::Request&) { return std::string(); });
    // A good hash, so that the missing answer is the only reason left to fail.
    SaveAccountFile(10001, HashPassword(kPassword));
    const auto session = NewSession();
    // Only the account check is moved to the silent server. The login host stays the sandbox,
    // which is why its "/login" count means something below.
    Services services = session->services();
    services.accountCheckHost = silent.host();
    session->SetServices(services);

    const RememberedSignInResult result = SignIn(10001, *session);
    EXPECT_EQ(result.outcome, Outcome::kFailed);
    EXPECT_EQ(result.message, LoginFailureMessage(SignInResult::kNoAnswer));
    EXPECT_FALSE(result.reason.empty());
    EXPECT_FALSE(result.lock.has_value());
    // A login after no check could only have failed.
    EXPECT_EQ(silent.requests().size(), 1u);
    EXPECT_EQ(Requests("/login"), 0);
}

TEST_F(RememberedSignInTest, TwoAccountsSignInAtOnceEachWithItsOwnLogin) {
    SaveAccountFile(10001, HashPassword(kPassword));
    SaveAccountFile(kFleetAccount, HashPassword(kPassword));
    // Member order matters: signIn comes last and is destroyed first, before the result its
    // callback fills and the session it works on.
    struct Player {
        std::uint32_t uin;
        std::unique_ptr<PlatformSession> session;
        std::optional<RememberedSignInResult> result;
        std::unique_ptr<RememberedSignIn> signIn;
    };
    // A fixed array, since each callback keeps a reference to its player; in a container that
    // moves its elements those would dangle.
    Player players[] = {{10001, NewSession(), {}, {}}, {kFleetAccount, NewSession(), {}, {}}};
    for (Player& player : players) {
        player.signIn = std::make_unique<RememberedSignIn>(
            folder(), player.uin, *player.session,
            [&player](RememberedSignInResult result) { player.result = std::move(result); });
    }
    // Both were started before this wait, so they run side by side. It has to be fatal, as the
    // loop below reads both results.
    ASSERT_TRUE(WaitUntil([&] { return players[0].result && players[1].result; }));

    for (Player& player : players) {
        SCOPED_TRACE(player.uin);
        ASSERT_EQ(player.result->outcome, Outcome::kSignedIn);
        ASSERT_TRUE(player.result->lock.has_value());
        EXPECT_EQ(sandbox_->login().UinForSkey(player.session->skeyText()),
                  std::to_string(player.uin));
        // The game opens on each session's login; a request carrying the other's is counted.
        std::string openid;
        std::string openkey;
        std::string pfkey;
        EXPECT_TRUE(GetFrameCredentials(*player.session, openid, openkey, pfkey));
    }
    EXPECT_NE(players[0].session->token(), players[1].session->token());
    // Read after both sessions have asked for their credentials, or there would be nothing to
    // count.
    EXPECT_EQ(game_.sessions->crossedLogins(), 0);
}

TEST_F(RememberedSignInTest, GivingUpWhileTheAnswerIsHeldEndsSoonAndHandsNothingBack) {
    // An account check that would take a minute to answer.
    kelvarin::testing::RawHttpServer slow([](const kelvarin::testing::RawHttpServer::Request&) {
        return kelvarin::testing::RawHttpServer::Answer(std::string(120, ' '));
    });
    // One byte each half second makes 120 blanks last 60 s, twice the limit checked below, so a
    // destructor that sat out the answer would fail.
    slow.SetPace(1, std::chrono::milliseconds{500});
    SaveAccountFile(10001, HashPassword(kPassword));
    const auto session = NewSession();
    Services services = session->services();
    services.accountCheckHost = slow.host();
    session->SetServices(services);

    struct Case {
        const char* name;
        bool abandonFirst;  // as a program that ends abandons them all, then destroys them
    };
    for (const Case c : {Case{"abandoned, then destroyed", true}, Case{"destroyed", false}}) {
        SCOPED_TRACE(c.name);
        // The server serves both cases and keeps the first one's request, so the second must wait
        // for more than it found.
        const size_t before = slow.requests().size();
        bool handed = false;
        auto signIn = std::make_unique<RememberedSignIn>(
            folder(), 10001, *session, [&](RememberedSignInResult) { handed = true; });
        // Makes sure the sign-in is given up in the middle of an answer, not before it has asked.
        ASSERT_TRUE(WaitUntil([&] { return slow.requests().size() > before; }));
        const auto start = std::chrono::steady_clock::now();
        if (c.abandonFirst) {
            signIn->Abandon();
            QTest::qWait(100);  // the windows serve their events meanwhile
        }
        signIn.reset();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds{30});
        // Serves events a little longer, so that a result handed back late would show before the
        // check.
        QTest::qWait(100);
        EXPECT_FALSE(handed);
        EXPECT_TRUE(AccountLock(folder(), 10001).held());  // the claim went with it
    }
    EXPECT_EQ(Requests("/login"), 0);
}

// A result already on its way to the windows when its owner goes is dropped with it.
TEST_F(RememberedSignInTest, AResultPostedBeforeTheOwnerWentIsNotHandedBack) {
    // This account wants a captcha and ends after the check alone, so its result is posted without
    // a login.
    SaveAccountFile(10002, HashPassword(kPassword));
    const auto session = NewSession();
    bool handed = false;
    auto signIn = std::make_unique<RememberedSignIn>(
        folder(), 10002, *session, [&](RememberedSignInResult) { handed = true; });
    // Without serving the windows' events: the claim is let go only once the result is posted.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds{10};
    // The claim is free before the sign-in begins as well as after it ends, so a "/check" must
    // have been seen first. The order also keeps the probe, which takes the claim itself for a
    // moment, from getting in ahead of the sign-in.
    while ((Requests("/check") == 0 || !AccountLock(folder(), 10002).held()) &&
           std::chrono::steady_clock::now() < deadline) {
        // A plain sleep, not qWait, which would serve events and deliver the result while its
        // owner still exists.
        std::this_thread::sleep_for(std::chrono::milliseconds{5});
    }
    ASSERT_TRUE(AccountLock(folder(), 10002).held());
    signIn.reset();
    // The first events served since the result was posted; one that had outlived its owner would
    // arrive now.
    QTest::qWait(100);
    EXPECT_FALSE(handed);
}

}  // namespace
}  // namespace kelvarin::gui::test
