/*
 * Binds one account's record, session and claim to a game panel and its engine. An account is
 * signed in first, in the background or by a person, then Play starts the engine and Stop ends it;
 * the claim survives a stop, so a later Play needs no new login. While no engine runs, notPlaying_
 * supplies the state that Summary reports. record_ and session_ refer either to the caller's
 * objects or into owned_, and the other methods need not know which.
 */
#include "gui/shell/account_tab.h"

#include <QVBoxLayout>
#include <utility>

#include "gui/screens/game_panel.h"

namespace kelvarin::gui {

// owned_ stays empty here and the claim is held outside the tab, hence claimed_ is set by hand.
AccountTab::AccountTab(Clock& clock, AccountRecord& record, PlatformSession& session,
                       QWidget* parent)
    : QWidget(parent), clock_(clock), record_(record), session_(session), claimed_(true) {
    CreatePanel();
}

// record_ and session_ are bound to what owned_ holds, so owned_ must be initialized before them
// and both of its pointers must be set.
AccountTab::AccountTab(Clock& clock, AccountParts parts, QWidget* parent)
    : QWidget(parent),
      clock_(clock),
      owned_(std::move(parts)),
      record_(*owned_.record),
      session_(*owned_.session),
      claimed_(owned_.lock.has_value()) {
    CreatePanel();
}

AccountTab::~AccountTab() {
    // A sign-in under way uses the session and its callback captures `this`, so it ends before
    // anything else does.
    signingIn_.reset();
    panel_->StopEngine();
    // Children go after the members: the panel, whose engine plays with them, goes first.
    delete panel_;
}

void AccountTab::CreatePanel() {
    setObjectName(QStringLiteral("accountTab%1").arg(uin()));
    setAccessibleName(QStringLiteral("账号 %1").arg(uin()));
    panel_ = new GamePanel(clock_, record_, session_, this, GamePanel::NoticePage::kElsewhere);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel_);
}

AccountTab* AccountTab::Of(QWidget* widget) {
    for (QWidget* at = widget; at != nullptr; at = at->parentWidget()) {
        if (auto* tab = qobject_cast<AccountTab*>(at)) {
            return tab;
        }
    }
    return nullptr;
}

std::uint32_t AccountTab::uin() const {
    // Read from the record each time: the number changes when a person signs in another account on
    // this tab.
    return record_.Snapshot().uin;
}

void AccountTab::ShowNotPlaying(EngineState state, const std::string& why) {
    notPlaying_ = state;
    if (!why.empty()) {
        panel_->AddLog(why);
    }
}

void AccountTab::SignInInBackground(RememberedSignIn::Done done) {
    notPlaying_ = EngineState::kSigningIn;
    signingIn_ = std::make_unique<RememberedSignIn>(
        record_.folder(), uin(), session_,
        [this, done = std::move(done)](RememberedSignInResult result) {
            // Gone before `done` runs, which may start another sign-in of this tab.
            std::unique_ptr<RememberedSignIn> finished = std::move(signingIn_);
            done(std::move(result));
        });
}

void AccountTab::AbandonSignIn() {
    if (signingIn_) {
        signingIn_->Abandon();
    }
}

void AccountTab::Play(std::optional<AccountLock> lock) {
    // Without a lock the one already held is kept, as on a restart after Stop.
    if (lock) {
        owned_.lock = std::move(lock);
    }
    // Once true it stays true. The first account relies on this, since its own lock is never in
    // owned_.
    claimed_ = claimed_ || owned_.lock.has_value();
    panel_->Start();
}

void AccountTab::Stop() {
    // Dropping the sign-in means its callback will not run, so the state it would have replaced is
    // set here.
    if (signingIn_) {
        signingIn_.reset();
        notPlaying_ = EngineState::kStopped;
    }
    if (!started()) {
        return;
    }
    panel_->StopEngine();
    notPlaying_ = EngineState::kStopped;
}

bool AccountTab::started() const {
    return panel_->engineRuns();
}

AccountSummary AccountTab::Summary(Clock::TimePoint now, bool personAsked) {
    const EngineFigures figures = panel_->counters().Read();
    AccountSummary account;
    const AccountSettings settings = record_.Snapshot();
    account.uin = settings.uin;
    account.nick = settings.nick;
    // A new engine reads as signing in until it has said otherwise.
    account.state = started() ? figures.state : notPlaying_;
    // Gold and moves are read whether or not an engine runs, so a stopped account keeps its
    // counts; the earning cars below drop to 0.
    today_.Read(figures.goldGained, figures.moves, now, account);
    account.carsEarning = started() ? figures.carsEarning : 0;
    account.lastActivity = figures.lastGoodAnswer;
    account.personNeeded = personAsked;
    return account;
}

QString AccountTab::TitleOf(const AccountSummary& account) {
    const QString name =
        account.nick.empty() ? QString::number(account.uin) : QString::fromStdString(account.nick);
    return QStringLiteral("%1 - %2").arg(name, QString::fromUtf8(AccountStateText(account.state)));
}

}  // namespace kelvarin::gui
