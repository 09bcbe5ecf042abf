#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/clock.h"
#include "gui/login/remembered_sign_in.h"
#include "gui/screens/account_summary.h"
#include "settings/account_lock.h"
#include "settings/account_record.h"
#include "transport/platform_session.h"

namespace kelvarin::gui {

class GamePanel;

// What one account plays with when the window owns it: its options, its own platform session
// (its own cookies and login), and its claim on the account.
struct AccountParts {
    std::unique_ptr<AccountRecord> record;
    std::unique_ptr<PlatformSession> session;
    std::optional<AccountLock> lock;
};

// One account of the main window: its game panel, shown in the window's tab of the account,
// and what its engine plays with. The account is signed in to the platform before its engine
// starts; until then, and after a stop, the tab says so.
class AccountTab final : public QWidget {
    Q_OBJECT

public:
    // An account whose record and session the program's start-up keeps (the first account,
    // signed in through the login dialog).
    AccountTab(Clock& clock, AccountRecord& record, PlatformSession& session,
               QWidget* parent = nullptr);
    // An account the tab owns from now on.
    AccountTab(Clock& clock, AccountParts parts, QWidget* parent = nullptr);
    // The engine stops before the record and the session it plays with go.
    ~AccountTab() override;
    Q_DISABLE_COPY_MOVE(AccountTab)

    // The tab a widget of it (its panel, a dialog the panel opened) belongs to, or null.
    static AccountTab* Of(QWidget* widget);

    std::uint32_t uin() const;
    GamePanel& panel() { return *panel_; }
    AccountRecord& record() { return record_; }
    PlatformSession& session() { return session_; }

    // The account is being signed in (kSigningIn), or could not be and waits for a start or a
    // person (kStopped, kWaitingForPerson); `why` goes to the tab's log when given.
    void ShowNotPlaying(EngineState state, const std::string& why = {});
    // Signed in: keeps the claim (when the tab holds it) and starts the engine, paused unless
    // the account asks to start at once. Also after a stop.
    void Play(std::optional<AccountLock> lock = std::nullopt);
    // Signs the account in on its remembered hash in the background; `done` runs on this
    // window's thread, unless the tab goes or AbandonSignIn is called first.
    void SignInInBackground(RememberedSignIn::Done done);
    bool signingIn() const { return signingIn_ != nullptr; }
    // For a window that is ending: a sign-in under way gives up within about a second.
    void AbandonSignIn();
    // Stops the engine; the tab stays, the account signed in, until Play or the tab's end.
    void Stop();
    // Whether an engine plays (playing, paused, or signing in to the game).
    bool started() const;
    // Whether this program holds the claim on the account (it has been signed in here).
    bool claimed() const { return claimed_; }

    // The account as the overview, the tab's title and the tray show it; `personAsked`: a
    // question of its engine is open or waits.
    AccountSummary Summary(Clock::TimePoint now, bool personAsked);
    // "阿明 - 挂机中": the nick (else the account number) and the state.
    static QString TitleOf(const AccountSummary& account);

private:
    void CreatePanel();

    Clock& clock_;
    // Owned parts first: they outlive the panel, which the destructor ends first.
    AccountParts owned_;
    AccountRecord& record_;
    PlatformSession& session_;
    GamePanel* panel_ = nullptr;
    EngineState notPlaying_ = EngineState::kSigningIn;  // while no engine plays
    TodaysCounts today_;
    bool claimed_ = false;
    // After the owned parts: it signs in with the session, and ends before it.
    std::unique_ptr<RememberedSignIn> signingIn_;
};

}  // namespace kelvarin::gui
