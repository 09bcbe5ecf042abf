// The game settings dialog on its own account record and table of known friends: the filter
// lists and their buttons, the options and their coupling, what OK stores and reports, and
// number fields that cannot be taken.
#include "gui/screens/game_settings_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "gui/common/key_filter.h"
#include "gui_test_support.h"
#include "scoped_temp_home.h"
#include "settings/account_record.h"

namespace kelvarin::gui::test {
namespace {

// The account all tests here use. SetUp writes it into the record, and AccountFile and LoadAccount
// take the same number to find the file, so record and file must agree on it.
constexpr std::uint32_t kUin = 10001;

// Reads column 0 from top to bottom. The count includes rows that are merely hidden, so the search
// cases pass only if the filter takes rows out of the list instead of hiding them.
std::vector<std::string> Uids(const QTreeWidget& list) {
    std::vector<std::string> uids;
    for (int i = 0; i < list.topLevelItemCount(); ++i) {
        uids.push_back(list.topLevelItem(i)->text(0).toStdString());
    }
    return uids;
}

// Reads column 1, the nick. The text is empty for a uid that no known friend carries, as in the
// first case below, where two stored uids give two empty strings.
std::vector<std::string> Nicks(const QTreeWidget& list) {
    std::vector<std::string> nicks;
    for (int i = 0; i < list.topLevelItemCount(); ++i) {
        nicks.push_back(list.topLevelItem(i)->text(1).toStdString());
    }
    return nicks;
}

// The user's hands on the open dialog.
struct Hands {
    // Held by reference: the dialog must outlive the Hands built on it.
    GameSettingsDialog& dialog;

    QTreeWidget& List(const char* name) { return Child<QTreeWidget>(dialog, name); }
    // setText raises textChanged but not textEdited, and raises nothing if the text is already the
    // same.
    void Search(const char* text) { Child<QLineEdit>(dialog, "searchEdit").setText(text); }
    // Selects exactly these rows of a list (and no others).
    void Select(const char* list, std::initializer_list<int> rows) {
        QTreeWidget& tree = List(list);
        // Setting a row selected adds to what is selected already, so the old selection has to go
        // first.
        tree.clearSelection();
        for (const int row : rows) {
            // A row past the end gives a null item and a crash here, so a case may name only rows
            // that exist at that moment, counted in the list as currently filtered.
            tree.topLevelItem(row)->setSelected(true);
        }
    }
    // Selects the friend rows with these uids.
    void SelectFriends(std::initializer_list<const char*> uids) {
        // Walks the list and not the argument, so the order in which uids are given makes no
        // difference. A uid that is not listed, for example one filtered out by a search, is
        // skipped without a failure.
        QTreeWidget& tree = List("friendList");
        tree.clearSelection();
        for (int i = 0; i < tree.topLevelItemCount(); ++i) {
            for (const char* uid : uids) {
                if (tree.topLevelItem(i)->text(0) == uid) {
                    tree.topLevelItem(i)->setSelected(true);
                }
            }
        }
    }
    // As a click does: checkable buttons toggle, and the page hears of it.
    void Click(const char* button) { Child<QAbstractButton>(dialog, button).click(); }
    // Works for check boxes and radio buttons alike, since both derive from QAbstractButton.
    bool Checked(const char* box) { return Child<QAbstractButton>(dialog, box).isChecked(); }
};

// One row of the table below. Cases use designated initializers, which must follow the order of
// these fields; fields left out keep the defaults given here.
struct SettingCase {
    const char* name;
    std::vector<KnownFriend> known = {};
    // Applied to the account before the dialog is built, so the dialog opens on these values.
    std::function<void(AccountSettings&)> stored = {};
    // Runs on the shown dialog before OK is clicked. It may hold expectations of its own about
    // states in between.
    std::function<void(Hands&)> act = {};
    // What the lists show before OK (not looked at when empty).
    std::vector<std::string> friendRows = {};
    // Because empty means unchecked, a case that expects an empty list has to count its rows in
    // act.
    std::vector<std::string> parkingRows = {};
    // The account after OK.
    std::function<void(const AccountSettings&)> after = {};
    // What changed() must return after OK, and below it whether the account file must exist then.
    // Both are checked in all cases, so leaving them out asserts that nothing was reported and
    // nothing written.
    bool changed = false;
    bool saved = false;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SettingCase. Without it a failing case would be printed as raw bytes instead of its name.
void PrintTo(const SettingCase& c, std::ostream* out) {
    *out << c.name;
}

// Chosen for the search for "10": 1001, 1002 and 5106 match by uid, 2002 only by its nick x10y,
// and 3003 not at all. Must stay above kSettingCases, which copies it while being initialized;
// within a file that happens in order of definition.
const std::vector<KnownFriend> kFriends = {
    {"1001", "甲"}, {"1002", "乙"}, {"2002", "x10y"}, {"3003", "丙"}, {"5106", "丁"}};

const SettingCase kSettingCases[] = {
    {.name = "noFriendsKnownKeepsTheStoredUids",
     .stored =
         [](AccountSettings& a) {
             // A stored list is text in which a comma follows each uid, the last one included.
             a.parkingList = "1001,1002,";
             a.confisList = "2001,";
             a.reportList = "3001,";
         },
     .act =
         [](Hands& h) {
             // The left list is filled from known friends alone; uids stored in the account do not
             // add rows to it.
             EXPECT_EQ(h.List("friendList").topLevelItemCount(), 0);
             EXPECT_EQ(Nicks(h.List("parkingList")), (std::vector<std::string>{"", ""}));
             EXPECT_EQ(Uids(h.List("confisList")), std::vector<std::string>{"2001"});
             EXPECT_EQ(Uids(h.List("reportList")), std::vector<std::string>{"3001"});
         },
     .parkingRows = {"1001", "1002"},
     .after =
         [](const AccountSettings& a) {
             EXPECT_EQ(a.parkingList, "1001,1002,");
             EXPECT_EQ(a.confisList, "2001,");
             EXPECT_EQ(a.reportList, "3001,");
         }},
    {.name = "addingTheSameFriendTwiceKeepsOneRowAlsoFromASearch",
     .known = kFriends,
     .act =
         [](Hands& h) {
             // The second click below finds 1002 already in the parking list and must add no
             // further row.
             h.SelectFriends({"1002"});
             h.Click("parkingAddButton");
             h.Click("parkingAddButton");
             h.Search("乙");
             EXPECT_EQ(Uids(h.List("friendList")), std::vector<std::string>{"1002"});
             // Row 0 of the filtered list is 1002; in the full list it would be 1001. The third
             // add thus offers the same uid again, this time from a search result.
             h.Select("friendList", {0});
             h.Click("parkingAddButton");
             EXPECT_EQ(Nicks(h.List("parkingList")), std::vector<std::string>{"乙"});
         },
     .parkingRows = {"1002"},
     .after = [](const AccountSettings& a) { EXPECT_EQ(a.parkingList, "1002,"); },
     .changed = true,
     .saved = true},
    {.name = "severalFriendsGoOnTopInTheirOrderAndStayOnTheLeft",
     .known = kFriends,
     .stored = [](AccountSettings& a) { a.reportList = "9,"; },
     .act =
         [](Hands& h) {
             h.SelectFriends({"1001", "3003"});
             h.Click("reportAddButton");
             // The outcome is that of putting friends on top one by one in list order: 1001 goes
             // above 9, then 3003 above 1001, so the friend lowest on the left ends up first.
             EXPECT_EQ(Uids(h.List("reportList")), (std::vector<std::string>{"3003", "1001", "9"}));
         },
     .friendRows = {"1001", "1002", "2002", "3003", "5106"},
     .after = [](const AccountSettings& a) { EXPECT_EQ(a.reportList, "3003,1001,9,"); },
     .changed = true,
     .saved = true},
    {.name = "removingRowsTwoAndThreeRemovesThoseOnly",
     .stored = [](AccountSettings& a) { a.confisList = "11,22,33,44,"; },
     .act =
         [](Hands& h) {
             // Rows count from 0, so these are 22 and 33. Removing by index from the top down
             // would go wrong: once 22 is gone, row 2 is 44, and 11 and 33 would be left instead
             // of 11 and 44.
             h.Select("confisList", {1, 2});
             h.Click("confisRemoveButton");
         },
     .after = [](const AccountSettings& a) { EXPECT_EQ(a.confisList, "11,44,"); },
     .changed = true,
     .saved = true},
    {.name = "searchTenShowsEveryUidOrNickWithTen",
     .known = kFriends,
     .act = [](Hands& h) { h.Search("10"); },
     .friendRows = {"1001", "1002", "2002", "5106"}},
    {.name = "searchIsCaseSensitiveAndEmptyShowsAll",
     .known = kFriends,
     .act =
         [](Hands& h) {
             // The nick x10y has a small x, so a search that ignored case would show one row here.
             h.Search("X10");
             EXPECT_EQ(h.List("friendList").topLevelItemCount(), 0);
             // Clearing the text must bring back all five friends after a search that left none.
             h.Search("");
         },
     .friendRows = {"1001", "1002", "2002", "3003", "5106"}},
    {.name = "onlyLovePlacesAlsoAllowsThem",
     .act =
         [](Hands& h) {
             // Both boxes start off. Turning on the narrower option has to turn on the one it
             // depends on, or the account would hold "only" without "allowed".
             h.Click("justFreeGarageBox");
             EXPECT_TRUE(h.Checked("allowFreeGarageBox"));
         },
     .after =
         [](const AccountSettings& a) {
             EXPECT_TRUE(a.allowFreeGarage);
             EXPECT_TRUE(a.justFreeGarage);
         },
     .changed = true,
     .saved = true},
    {.name = "noLovePlacesAlsoClearsOnlyLovePlaces",
     .stored =
         [](AccountSettings& a) {
             a.allowFreeGarage = true;
             a.justFreeGarage = true;
         },
     .act =
         [](Hands& h) {
             // Both are on, so this click turns "allowed" off, and "only" must follow it.
             h.Click("allowFreeGarageBox");
             EXPECT_FALSE(h.Checked("justFreeGarageBox"));
             // Clearing "only" alone leaves "allowed" as it is.
             h.Click("allowFreeGarageBox");
             // The first click turns "only" on, the second turns it off again. "Allowed" ends on
             // as it was stored, so the cleared "only" is the single difference that OK reports.
             h.Click("justFreeGarageBox");
             h.Click("justFreeGarageBox");
             EXPECT_TRUE(h.Checked("allowFreeGarageBox"));
         },
     .after =
         [](const AccountSettings& a) {
             EXPECT_TRUE(a.allowFreeGarage);
             EXPECT_FALSE(a.justFreeGarage);
         },
     .changed = true,
     .saved = true},
    {.name = "nothingChangedIsNeitherReportedNorSaved", .known = kFriends},
    {.name = "autoParkingAloneIsReportedAndSaved",
     .act = [](Hands& h) { h.Click("autoParkingBox"); },
     .after = [](const AccountSettings& a) { EXPECT_FALSE(a.autoParking); },
     .changed = true,
     .saved = true},
    {.name = "aChangeUndoneIsNoChange",
     .act =
         [](Hands& h) {
             // The box starts on, goes off and comes back on. The case expects neither a report
             // nor a file, so what counts is the final value against the stored one and not the
             // clicks in between.
             h.Click("autoParkingBox");
             h.Click("autoParkingBox");
         },
     .after = [](const AccountSettings& a) { EXPECT_TRUE(a.autoParking); }},
    {.name = "theWhiteOrBlackChoiceIsStored",
     .stored = [](AccountSettings& a) { a.parkingListWhite = true; },
     .act =
         [](Hands& h) {
             // A true white flag shows as the "Only" radio, a false one as "Except". The confis
             // flag is not set by this case, so the next line also relies on its default of false.
             EXPECT_TRUE(h.Checked("parkingOnlyRadio"));
             EXPECT_TRUE(h.Checked("confisExceptRadio"));
             // Parking goes from white to black and report the other way while confis is left
             // alone, which shows that the three pairs of radios do not switch each other off.
             h.Click("parkingExceptRadio");
             h.Click("reportOnlyRadio");
         },
     .after =
         [](const AccountSettings& a) {
             EXPECT_FALSE(a.parkingListWhite);
             EXPECT_FALSE(a.confisListWhite);
             EXPECT_TRUE(a.reportListWhite);
         },
     .changed = true,
     .saved = true},
    {.name = "hostileFriendsCannotBreakTheLists",
     .known = {{"1,2", "逗号"},
               {"12\"3", "引号"},
               {std::string(500, '7'), "长"},
               {"4242", std::string(500, '"') + ",x,"}},
     .stored = [](AccountSettings& a) { a.parkingList = "abc,7,"; },
     .act =
         [](Hands& h) {
             // All four entries must be listed, or the selection would run into a null row.
             h.Select("friendList", {0, 1, 2, 3});
             // Of the four only 4242 is taken over. A uid such as "1,2" would read back as two
             // entries, since the comma ends a uid in the stored text. The odd nick of 4242 does
             // no harm because nicks are not stored, and the "abc" that was there before stays.
             h.Click("parkingAddButton");
         },
     .parkingRows = {"4242", "abc", "7"},
     .after = [](const AccountSettings& a) { EXPECT_EQ(a.parkingList, "4242,abc,7,"); },
     .changed = true,
     .saved = true},
};

// googletest builds a new fixture for each case, so no case sees the files, account or friends of
// another.
class SettingTest : public ::testing::TestWithParam<SettingCase> {
protected:
    void SetUp() override {
        // Runs before the case's own stored values are applied, so those lambdas need not set the
        // uin.
        account_.Update([](AccountSettings& a) { a.uin = kUin; });
    }

    // The mere existence of the file stands for a save. This works because Update changes the
    // record without creating the file, as the cases with stored values and saved left false
    // confirm.
    bool Saved() const { return std::filesystem::exists(AccountFile(home_.root(), kUin)); }

    // Declared first and therefore destroyed last, so the folder outlasts the other members.
    kelvarin::test::ScopedTempHome home_;
    AccountRecord account_;
    KnownFriends known_;
    MessageBoxRecorder boxes_;
};

TEST_P(SettingTest, WhatTheUserDoesAndWhatOkStores) {
    const SettingCase& c = GetParam();
    // Friends and stored values have to be in place before the constructor below, which is where
    // the dialog is given them.
    for (const KnownFriend& entry : c.known) {
        known_.Enter(entry.uid, entry.nick);
    }
    if (c.stored) {
        account_.Update(c.stored);
    }
    GameSettingsDialog dialog(account_, home_.root(), known_);
    dialog.show();
    Hands hands{dialog};
    if (c.act) {
        c.act(hands);
    }
    // The rows are compared before OK, so they show what the user's actions did to the lists and
    // not what storing made of them.
    if (!c.friendRows.empty()) {
        EXPECT_EQ(Uids(hands.List("friendList")), c.friendRows);
    }
    if (!c.parkingRows.empty()) {
        EXPECT_EQ(Uids(hands.List("parkingList")), c.parkingRows);
    }
    hands.Click("okButton");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // No case in this table may raise a message box; refused input has tests of its own further
    // down.
    EXPECT_TRUE(boxes_.shown().empty());
    if (c.after) {
        c.after(account_.Snapshot());
    }
    // changed() is asked after OK has closed the dialog, while the object still exists.
    EXPECT_EQ(dialog.changed(), c.changed);
    EXPECT_EQ(Saved(), c.saved);
}

// Without a name generator the tests are numbered by their place in the table, so inserting a case
// shifts the numbers of those after it.
INSTANTIATE_TEST_SUITE_P(Cases, SettingTest, ::testing::ValuesIn(kSettingCases));

// The same setup as SettingTest but without a table, for tests that also read the account file
// back or build several dialogs in a row.
class SettingStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        account_.Update([](AccountSettings& a) { a.uin = kUin; });
    }

    // Reads the file into a fresh record, so a match proves that the value reached the disk and
    // not just account_. The uin is set first because it tells LoadAccount whose file to read.
    // EXPECT does not stop the test, so after a failed load the caller goes on to compare what is
    // in the record.
    AccountSettings Stored() const {
        AccountSettings stored;
        stored.uin = kUin;
        EXPECT_TRUE(LoadAccount(stored, home_.root()));
        return stored;
    }

    kelvarin::test::ScopedTempHome home_;
    AccountRecord account_;
    KnownFriends known_;
    MessageBoxRecorder boxes_;
};

TEST_F(SettingStoreTest, ChangesTheTimersDoNotUseAreStoredToo) {
    const struct {
        const char* name;
        std::function<void(GameSettingsDialog&)> act;
        std::function<void(const AccountSettings&)> stored;
    } cases[] = {
        {"double-card limit",
         [](GameSettingsDialog& d) { Child<QLineEdit>(d, "useDoubleCardLimitEdit").setText("35"); },
         [](const AccountSettings& a) { EXPECT_EQ(a.useDoubleCardLimit, 35); }},
        {"half ticket", [](GameSettingsDialog& d) { Child<QCheckBox>(d, "confisHalfBox").click(); },
         [](const AccountSettings& a) { EXPECT_FALSE(a.confisHalf); }},
        {"ticket message",
         [](GameSettingsDialog& d) {
             Child<QLineEdit>(d, "confisMessageEdit").setText("别停这儿");
         },
         [](const AccountSettings& a) { EXPECT_EQ(a.confisMessage, "别停这儿"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the file of the round before, so that Stored() can only see what this dialog
        // wrote. Removing a file that does not exist, as in the first round, is no error. account_
        // itself is not reset and carries each change into the next round.
        std::filesystem::remove(AccountFile(home_.root(), kUin));
        GameSettingsDialog dialog(account_, home_.root(), known_);
        c.act(dialog);
        Child<QPushButton>(dialog, "okButton").click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        // Here changed() and saving part ways: the value is written, yet changed() stays false. So
        // false does not mean that OK wrote nothing.
        EXPECT_FALSE(dialog.changed());
        // The same check runs twice, on the record in memory and on the one read back from disk.
        c.stored(account_.Snapshot());
        c.stored(Stored());
    }
}

TEST_F(SettingStoreTest, TheTicketMessageIsTrimmedOnOpeningAndStoredOnOk) {
    account_.Update([](AccountSettings& a) { a.confisMessage = "  你好 \t"; });
    {
        GameSettingsDialog dialog(account_, home_.root(), known_);
        // Nothing has been clicked yet: constructing the dialog alone already puts the trimmed
        // text into the account record.
        EXPECT_EQ(account_.Snapshot().confisMessage, "你好");
        EXPECT_EQ(Child<QLineEdit>(dialog, "confisMessageEdit").text(), "你好");
        // The user has edited nothing, yet the trimmed text must reach the file. An untouched
        // dialog with no text to trim writes no file, as the table above expects.
        Child<QPushButton>(dialog, "okButton").click();
        EXPECT_FALSE(dialog.changed());
    }
    EXPECT_EQ(Stored().confisMessage, "你好");
}

TEST_F(SettingStoreTest, CancelWritesNothing) {
    GameSettingsDialog dialog(account_, home_.root(), known_);
    // Two pending changes, a box and a number. Below, the record must still hold the defaults,
    // false and 720.
    Child<QCheckBox>(dialog, "autoReportBox").click();
    Child<QLineEdit>(dialog, "autoParkingTimeEdit").setText("30");
    Child<QPushButton>(dialog, "cancelButton").click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(dialog.changed());
    EXPECT_FALSE(account_.Snapshot().autoReport);
    EXPECT_EQ(account_.Snapshot().autoParkingTime, 720);
    EXPECT_FALSE(std::filesystem::exists(AccountFile(home_.root(), kUin)));
}

TEST_F(SettingStoreTest, EscapeRightAfterCtrlTabToTheOtherPageCancels) {
    KeyFilter keys;
    // A filter on the application sees key events before the widget they are meant for, so the
    // keys sent below pass through it first.
    qApp->installEventFilter(&keys);
    // Where the focus is when Ctrl+Tab is pressed: where the dialog puts it, or in a field of
    // the first page.
    for (const char* start : {"", "searchEdit", "friendList"}) {
        SCOPED_TRACE(start);
        GameSettingsDialog dialog(account_, home_.root(), known_);
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        // Focus belongs to the active window. Going on before the dialog is active could leave
        // focusWidget() null, and the key clicks need a widget to go to.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        // The empty entry leaves the focus where the dialog put it.
        if (*start != '\0') {
            Child<QWidget>(dialog, start).setFocus(Qt::TabFocusReason);
        }
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        // A pending change, so that the checks after the loop can tell cancelling from storing.
        Child<QCheckBox>(dialog, "autoReportBox").click();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
        ASSERT_EQ(Child<QTabWidget>(dialog, "tabSheet").currentIndex(), 1);
        // The focus widget is asked for again because the page has changed since; the one that
        // received Ctrl+Tab may no longer have the focus.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
    EXPECT_FALSE(account_.Snapshot().autoReport);
    EXPECT_FALSE(std::filesystem::exists(AccountFile(home_.root(), kUin)));
    qApp->removeEventFilter(&keys);
}

TEST_F(SettingStoreTest, ANumberOutOfItsRangeKeepsTheDialogOpenAndNamesTheField) {
    // Every field taking input: each option whose number it is, is on.
    account_.Update([](AccountSettings& a) {
        // A number is checked only while its option is on. autoReport is left out on purpose of
        // this list: the click on its box in the loop turns it on.
        a.autoParking = true;
        a.useDoubleCard = true;
        a.autoConfis = true;
    });
    const struct {
        const char* field;
        const char* text;
        const char* named;  // part of the message
    } cases[] = {
        {"autoParkingTimeEdit", "", "停够…分钟后自动换停(15-720)"},
        {"autoParkingTimeEdit", "14", "15到720"},
        {"autoParkingTimeEdit", "721", "15到720"},
        {"autoConfisTimeEdit", "5", "好友车辆停够…分钟后自动贴条(15-720)"},
        {"autoReportTimeEdit", "479", "只举报停够…分钟的车辆(480-720)"},
        {"autoReportEarnEdit", "99999999999", "或者赚够…金以上的车辆(0表示不设限制)"},
        {"useDoubleCardLimitEdit", "", "只对每分钟赚…金以上的车用"},
        {"useDoubleCardLimitEdit", "-1", "0到2147483647"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " \"" + c.text + "\"");
        GameSettingsDialog dialog(account_, home_.root(), known_);
        dialog.show();
        auto& edit = Child<QLineEdit>(dialog, c.field);
        // This click also enables the two autoReport fields, whose numbers would otherwise go
        // unchecked.
        Child<QCheckBox>(dialog, "autoReportBox").click();  // a change that must wait
        // setText is not held back by a validator, which restricts typing only. That is how "-1"
        // or an empty text gets as far as the check on OK.
        edit.setText(c.text);
        // The recorder keeps the boxes of earlier rounds, so the test compares counts and not
        // absolute numbers.
        const size_t before = boxes_.shown().size();
        Child<QPushButton>(dialog, "okButton").click();
        // ASSERT and not EXPECT, because back() on an empty list would be undefined.
        ASSERT_EQ(boxes_.shown().size(), before + 1);
        const MessageBoxRequest& box = boxes_.shown().back();
        EXPECT_EQ(box.icon, QMessageBox::Warning);
        EXPECT_TRUE(box.text.contains(QString::fromUtf8(c.named))) << box.text.toStdString();
        EXPECT_TRUE(dialog.isVisible());
        // 0 is also the value of QDialog::Rejected, so this line alone could not tell an open
        // dialog from a cancelled one; the visibility check above does that.
        EXPECT_EQ(dialog.result(), 0);
        // Index 1 is the options page, so the refused field is on the page in front of the user.
        EXPECT_EQ(Child<QTabWidget>(dialog, "tabSheet").currentIndex(), 1);
        // One bad number holds back everything: the valid change to autoReport is not stored
        // either.
        EXPECT_FALSE(account_.Snapshot().autoReport);
        EXPECT_FALSE(std::filesystem::exists(AccountFile(home_.root(), kUin)));
    }
}

// A number belongs to its option: while the option is off the field takes no input, and
// whatever it holds keeps neither OK nor the stored value from standing.
TEST_F(SettingStoreTest, ANumberWhoseOptionIsOffIsDisabledAndNotChecked) {
    const struct {
        const char* option;
        const char* field;
        // Pointers to members let one loop set and read a different option and number for each
        // row.
        bool AccountSettings::*on;
        std::int32_t AccountSettings::*number;
    } cases[] = {
        {"autoParkingBox", "autoParkingTimeEdit", &AccountSettings::autoParking,
         &AccountSettings::autoParkingTime},
        {"useDoubleCardBox", "useDoubleCardLimitEdit", &AccountSettings::useDoubleCard,
         &AccountSettings::useDoubleCardLimit},
        {"autoConfisBox", "autoConfisTimeEdit", &AccountSettings::autoConfis,
         &AccountSettings::autoConfisTime},
        {"autoReportBox", "autoReportTimeEdit", &AccountSettings::autoReport,
         &AccountSettings::autoReportTime},
        {"autoReportBox", "autoReportEarnEdit", &AccountSettings::autoReport,
         &AccountSettings::autoReportEarn},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        // Stored with the option on and a number out of every range.
        account_.Update([&](AccountSettings& a) {
            a.*c.on = true;
            // Below the lower limit of all five fields, including those that start at 0, so any
            // check that did run would raise a box.
            a.*c.number = -5;
        });
        {
            GameSettingsDialog dialog(account_, home_.root(), known_);
            dialog.show();
            auto& field = Child<QLineEdit>(dialog, c.field);
            EXPECT_TRUE(field.isEnabled());
            Child<QCheckBox>(dialog, c.option).click();  // the option off
            EXPECT_FALSE(field.isEnabled());
            const size_t before = boxes_.shown().size();
            Child<QPushButton>(dialog, "okButton").click();
            EXPECT_EQ(boxes_.shown().size(), before);
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_FALSE(account_.Snapshot().*c.on);
            // The bad number is kept as it is, neither corrected nor replaced by a default, while
            // the option itself is stored as off.
            EXPECT_EQ(account_.Snapshot().*c.number, -5);
        }
        {
            // Opened with the option off, the field waits; turned on, it is checked again.
            GameSettingsDialog dialog(account_, home_.root(), known_);
            dialog.show();
            auto& field = Child<QLineEdit>(dialog, c.field);
            EXPECT_FALSE(field.isEnabled());
            // This dialog opened on what the first one left behind: option off, number -5. Turning
            // the option on makes that untouched -5 count again, so OK must refuse it.
            Child<QCheckBox>(dialog, c.option).click();
            EXPECT_TRUE(field.isEnabled());
            const size_t before = boxes_.shown().size();
            Child<QPushButton>(dialog, "okButton").click();
            EXPECT_EQ(boxes_.shown().size(), before + 1);
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_FALSE(account_.Snapshot().*c.on);
        }
        // The last two rows share autoReport. Without the reset the -5 left in autoReportTime
        // would still be there when autoReportEarn is tried, and the box could be about the wrong
        // field. The new record has lost its uin, so that is set again.
        account_.Update([](AccountSettings& a) {
            a = AccountSettings{};
            a.uin = kUin;
        });
    }
}

TEST_F(SettingStoreTest, NumberFieldsTakeDigitsOnlyAndNoMoreThanTheirRangeNeeds) {
    GameSettingsDialog dialog(account_, home_.root(), known_);
    dialog.show();
    auto& edit = Child<QLineEdit>(dialog, "autoParkingTimeEdit");
    edit.clear();
    // The letter, comma, minus and space are dropped, which leaves 1, 2, 3 and 0. The 0 is dropped
    // as well, because it would be a fourth digit.
    QTest::keyClicks(&edit, "1a2,-3 0");
    EXPECT_EQ(edit.text(), "123");
    QTest::keyClicks(&edit, "4");  // four digits cannot be up to 720
    EXPECT_EQ(edit.text(), "123");
    edit.setText("");
    QTest::keyClicks(&edit, "600");
    Child<QPushButton>(dialog, "okButton").click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The parking time counts as a change to report, unlike the double-card limit in the test
    // above.
    EXPECT_TRUE(dialog.changed());
    EXPECT_EQ(account_.Snapshot().autoParkingTime, 600);
    EXPECT_EQ(Stored().autoParkingTime, 600);
}

TEST_F(SettingStoreTest, TheOptionsPageShowsEveryStoredOption) {
    account_.Update([](AccountSettings& a) {
        a.autoParking = false;
        a.autoConfis = true;
        a.autoReport = true;
        a.useDoubleCard = false;
        a.useDeconfisCard = false;
        // Five different numbers, so two fields mixed up with each other would show. Those whose
        // option is on are within their ranges, because the OK at the end has to go through.
        a.useDoubleCardLimit = 33;
        a.autoParkingTime = 100;
        a.autoConfisTime = 200;
        a.autoReportTime = 500;
        a.autoReportEarn = 7000;
        a.allowFreeGarage = true;
        a.justFreeGarage = false;
        a.redSlotFirst = true;
        a.confisHalf = false;
    });
    GameSettingsDialog dialog(account_, home_.root(), known_);
    const struct {
        const char* box;
        bool checked;
    } boxes[] = {
        {"autoParkingBox", false},    {"autoConfisBox", true},       {"autoReportBox", true},
        {"useDoubleCardBox", false},  {"useDeconfisCardBox", false}, {"allowFreeGarageBox", true},
        {"justFreeGarageBox", false}, {"redSlotFirstBox", true},     {"confisHalfBox", false}};
    for (const auto& b : boxes) {
        EXPECT_EQ(Child<QCheckBox>(dialog, b.box).isChecked(), b.checked) << b.box;
    }
    const struct {
        const char* edit;
        const char* text;
    } edits[] = {{"useDoubleCardLimitEdit", "33"},
                 {"autoParkingTimeEdit", "100"},
                 {"autoConfisTimeEdit", "200"},
                 {"autoReportTimeEdit", "500"},
                 {"autoReportEarnEdit", "7000"}};
    for (const auto& e : edits) {
        // The parking time and the double-card limit are shown although their options are off: a
        // disabled field still displays its stored number.
        EXPECT_EQ(Child<QLineEdit>(dialog, e.edit).text(), e.text) << e.edit;
    }
    // The love places' texts as the user reads them.
    EXPECT_EQ(Child<QCheckBox>(dialog, "allowFreeGarageBox").text(), "可停爱心车位(无现金收入)");
    EXPECT_EQ(Child<QLabel>(dialog, "redSlotNote").text(),
              "此选项为红钻用户专用，享受免贴，且有现金收入");
    // Confirmed untouched, nothing differs.
    Child<QPushButton>(dialog, "okButton").click();
    // Clicking OK reads all these fields back, so this also shows that turning the numbers into
    // text and back loses nothing that changed() looks at.
    EXPECT_FALSE(dialog.changed());
    EXPECT_EQ(Child<QTabWidget>(dialog, "tabSheet").tabText(0), "过滤器");
    EXPECT_EQ(Child<QTabWidget>(dialog, "tabSheet").tabText(1), "其它选项");
}

}  // namespace
}  // namespace kelvarin::gui::test
