// The tray with several accounts: its tip counts the accounts at work and names those that
// wait for a person; its menu has one entry per account that brings that account forward.
#include "gui/shell/tray_summary.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <string>
#include <vector>

#include "gui/shell/tray_account_menu.h"

namespace kelvarin::gui::test {
namespace {

// Builds a summary with the person-needed flag and the nick defaulted, so a case below spells out
// just the uin, the state and whatever it is about.
AccountSummary Account(std::uint32_t uin, EngineState state, bool personNeeded = false,
                       std::string nick = "") {
    AccountSummary account;
    account.uin = uin;
    account.state = state;
    account.personNeeded = personNeeded;
    account.nick = std::move(nick);
    return account;
}

// kWaiting is a state of its own, while personNeeded is a flag that can accompany another state;
// the cases below mix both, and the tip must treat them alike.
constexpr EngineState kPlaying = EngineState::kPlaying;
constexpr EngineState kPaused = EngineState::kPaused;
constexpr EngineState kStopped = EngineState::kStopped;
constexpr EngineState kWaiting = EngineState::kWaitingForPerson;

TEST(TrayTipTextTest, CountsTheAccountsAtWorkAndNamesThoseThatWaitForAPerson) {
    // In the five-account case 20001 is the one at work, 20003 the paused one and 20004 the
    // stopped one. 20005 plays but needs a person, so it joins 20002 on the waiting line and the
    // counts still add up to five. Where nobody is left to count, the line of counts is dropped,
    // and past five waiting uins the tip gives the total instead of more names.
    const struct {
        const char* name;
        std::vector<AccountSummary> accounts;
        const char* tip;
    } cases[] = {
        {"no account yet", {}, "Kelvarin"},
        {"one account at work keeps the single account's tip",
         {Account(12345, kPlaying)},
         "Kelvarin(12345)"},
        {"signing in counts as at work",
         {Account(12345, EngineState::kSigningIn)},
         "Kelvarin(12345)"},
        {"one account paused", {Account(12345, kPaused)}, "Kelvarin(12345)\n已暂停"},
        {"one account whose question is queued while it plays",
         {Account(12345, kPlaying, true)},
         "Kelvarin(12345)\n等待输入"},
        {"several, all at work",
         {Account(20001, kPlaying), Account(20002, EngineState::kRenewing)},
         "Kelvarin(2个账号)\n2个挂机中"},
        {"several in every state; a waiting account is counted only as waiting",
         {Account(20001, kPlaying), Account(20002, kWaiting), Account(20003, kPaused),
          Account(20004, kStopped), Account(20005, kPlaying, true)},
         "Kelvarin(5个账号)\n1个挂机中, 1个已暂停, 1个已停止\n等待输入: 20002, 20005"},
        {"all waiting",
         {Account(20001, kWaiting), Account(20002, kPaused, true)},
         "Kelvarin(2个账号)\n等待输入: 20001, 20002"},
        {"more waiting than the tip names",
         {Account(20001, kWaiting), Account(20002, kWaiting), Account(20003, kWaiting),
          Account(20004, kWaiting), Account(20005, kWaiting), Account(20006, kWaiting),
          Account(20007, kWaiting)},
         "Kelvarin(7个账号)\n等待输入: 20001, 20002, 20003, 20004, 20005 等7个账号"},
    };
    for (const auto& c : cases) {
        // Names the case in a failure message; with EXPECT below, the remaining cases still run.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TrayTipText(c.accounts), c.tip);
    }
}

TEST(TrayAccountMenuTest, OneEntryPerAccountBringsThatAccountForward) {
    QMenu menu;
    QAction* show = menu.addAction(QStringLiteral("显示主窗口"));
    QAction* separator = menu.addSeparator();
    QAction* exit = menu.addAction(QStringLiteral("退出(&X)"));
    TrayAccountMenu accounts(menu, separator);
    QSignalSpy chosen(&accounts, &TrayAccountMenu::accountChosen);

    // Three accounts add three entries and one separator in front of the separator given to the
    // constructor, so the menu grows from three actions to seven.
    accounts.Show({Account(20001, kPlaying, false, "阿明"), Account(20002, kPaused, true, "A&B"),
                   Account(20003, kStopped)});
    QStringList texts;
    for (QAction* action : menu.actions()) {
        texts << (action->isSeparator() ? QStringLiteral("---") : action->text());
    }
    // A nick's '&' is shown as such, not taken for a shortcut letter.
    EXPECT_EQ(texts, (QStringList{"显示主窗口", "20001 阿明 - 挂机中", "20002 A&&B - 等待输入",
                                  "20003 - 已停止", "---", "---", "退出(&X)"}));

    // Index 0 is the menu's own first action and index 1 is account 20001, so index 2 is 20002.
    QAction* second = menu.actions().at(2);
    ASSERT_EQ(second->objectName(), "trayAccountAction20002");
    second->trigger();
    // Stops here if the signal did not come exactly once, because the next line reads the first
    // emission.
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).value<quint32>(), 20002u);

    // The same accounts again, one in another state: the entries stay (an open menu keeps the
    // one under the pointer) and only the text changes.
    const QList<QAction*> before = menu.actions();
    accounts.Show({Account(20001, kPaused, false, "阿明"), Account(20002, kPaused, true, "A&B"),
                   Account(20003, kStopped)});
    // Compares action pointers in order, not texts, so entries that were replaced by new actions
    // are noticed even if they read the same.
    EXPECT_EQ(menu.actions(), before);
    EXPECT_EQ(menu.actions().at(1)->text(), "20001 阿明 - 已暂停");

    // A new list replaces the entries and leaves the menu's own.
    accounts.Show({Account(20003, kPlaying)});
    // The new entry and its separator are taken from the menu itself, as their pointers are not
    // known beforehand. What is checked is the length of five and the places of the menu's own
    // three actions.
    EXPECT_EQ(menu.actions(),
              (QList<QAction*>{show, menu.actions().at(1), menu.actions().at(2), separator, exit}));
    EXPECT_EQ(menu.actions().at(1)->text(), "20003 - 挂机中");
    // With no accounts the added separator goes as well, leaving just the three original actions.
    accounts.Show({});
    EXPECT_EQ(menu.actions(), (QList<QAction*>{show, separator, exit}));
}

}  // namespace
}  // namespace kelvarin::gui::test
