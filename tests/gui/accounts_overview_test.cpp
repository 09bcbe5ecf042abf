// The overview of the window's accounts: its rows follow the summaries it is given, its
// buttons carry exactly the checked accounts, a row opens its account by mouse and by Enter,
// and the keyboard alone checks an account and reaches the buttons.
#include "gui/screens/accounts_overview.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTest>
#include <ctime>
#include <string>
#include <vector>

#include "base/clock.h"
#include "gui/common/key_filter.h"
#include "gui/screens/accounts_table_model.h"
#include "gui_test_support.h"

namespace kelvarin::gui::test {
namespace {

using Uins = QList<quint32>;

// The local time of `day` (0 today, -1 yesterday, as `now` counts them) at h:m:s.
Clock::TimePoint LocalTime(Clock::TimePoint now, int day, int hour, int minute, int second) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    local.tm_mday += day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

AccountSummary Account(std::uint32_t uin, std::string nick, EngineState state) {
    AccountSummary account;
    account.uin = uin;
    account.nick = std::move(nick);
    account.state = state;
    return account;
}

class AccountsOverviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        qApp->installEventFilter(&keys_);
        // Midday, so that the day before and the day after are plainly other days.
        clock_.Set(LocalTime(clock_.Now(), 0, 12, 0, 0));
        a_ = Account(20001, "阿明", EngineState::kPlaying);
        a_.goldToday = 1200;
        a_.movesToday = 3;
        a_.carsEarning = 4;
        a_.lastActivity = LocalTime(clock_.Now(), 0, 9, 5, 7);
        b_ = Account(20002, "阿亮", EngineState::kPaused);
        b_.lastActivity = LocalTime(clock_.Now(), -1, 23, 59, 30);
        c_ = Account(20003, "", EngineState::kWaitingForPerson);
        c_.personNeeded = true;
        overview_.Show({a_, b_, c_});
    }

    void TearDown() override { qApp->removeEventFilter(&keys_); }

    std::vector<QStringList> Rows() {
        std::vector<QStringList> rows;
        const AccountsTableModel& model = overview_.model();
        for (int row = 0; row < model.rowCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < AccountsTableModel::kColumnCount; ++column) {
                cells << model.Text(row, column);
            }
            rows.push_back(cells);
        }
        return rows;
    }

    // Clicks the row's check box, where the list draws it.
    void ClickCheckBox(std::uint32_t uin) {
        auto& list = Child<QTableView>(overview_, QStringLiteral("accountList"));
        const QModelIndex cell =
            overview_.model().index(overview_.model().RowOf(uin), AccountsTableModel::kUinColumn);
        QStyleOptionViewItem option;
        option.initFrom(list.viewport());
        option.rect = list.visualRect(cell);
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        const QRect box =
            list.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &list);
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, box.center());
    }

    void Check(std::uint32_t uin) {
        AccountsTableModel& model = overview_.model();
        model.setData(model.index(model.RowOf(uin), AccountsTableModel::kUinColumn), Qt::Checked,
                      Qt::CheckStateRole);
    }

    QPushButton& ButtonNamed(const char* name) {
        return Child<QPushButton>(overview_, QString::fromLatin1(name));
    }

    // Shown and given the keyboard, as a page of the window is when a person works in it.
    void ShowActive() {
        overview_.resize(800, 300);
        overview_.show();
        QApplication::setActiveWindow(&overview_);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&overview_));
    }

    KeyFilter keys_;
    VirtualClock clock_;
    AccountsOverview overview_{clock_};
    AccountSummary a_;
    AccountSummary b_;
    AccountSummary c_;
};

TEST_F(AccountsOverviewTest, RowsFollowTheSummariesAndKeepTheirChecks) {
    EXPECT_EQ(Rows(),
              (std::vector<QStringList>{
                  {"20001", "阿明", "挂机中", "1200", "3", "4", "09:05:07", "-"},
                  {"20002", "阿亮", "已暂停", "0", "0", "0",
                   QString::fromStdString(ActivityTimeText(b_.lastActivity, clock_.Now())), "-"},
                  {"20003", "", "等待输入", "0", "0", "0", "-", "需要"},
              }));
    // Yesterday's time carries its date.
    EXPECT_EQ(Rows()[1][AccountsTableModel::kActivityColumn].size(), 11);
    EXPECT_TRUE(Rows()[1][AccountsTableModel::kActivityColumn].endsWith(" 23:59"));

    // An update reaches the account's own row only, and leaves its check.
    Check(20001);
    a_.state = EngineState::kRenewing;
    a_.goldToday = 1500;
    overview_.Put(a_);
    b_.nick = "阿亮&小明";
    overview_.Put(b_);
    EXPECT_EQ(Rows()[0],
              (QStringList{"20001", "阿明", "正在重新登录", "1500", "3", "4", "09:05:07", "-"}));
    EXPECT_EQ(Rows()[1][AccountsTableModel::kNickColumn], "阿亮&小明");
    EXPECT_EQ(overview_.model().Checked(), (std::vector<std::uint32_t>{20001}));

    // A new account comes last; a person no longer needed clears its mark.
    c_.personNeeded = false;
    c_.state = EngineState::kStopped;
    overview_.Put(c_);
    overview_.Put(Account(20004, "新号", EngineState::kSigningIn));
    EXPECT_EQ(Rows()[2][AccountsTableModel::kStateColumn], "已停止");
    EXPECT_EQ(Rows()[2][AccountsTableModel::kPersonColumn], "-");
    EXPECT_EQ(Rows()[3][AccountsTableModel::kStateColumn], "正在登录");

    // A closed account's row goes with its check; the others keep place and check.
    Check(20003);
    overview_.Remove(20001);
    overview_.Remove(20001);  // twice does no harm
    EXPECT_EQ(overview_.model().Checked(), (std::vector<std::uint32_t>{20003}));
    overview_.Show({Account(20005, "又一个", EngineState::kPlaying), c_, b_});
    ASSERT_EQ(overview_.model().rowCount(), 3);
    EXPECT_EQ(overview_.model().At(0).uin, 20002u);
    EXPECT_EQ(overview_.model().At(1).uin, 20003u);
    EXPECT_EQ(overview_.model().At(2).uin, 20005u);
    EXPECT_EQ(overview_.model().Checked(), (std::vector<std::uint32_t>{20003}));
}

TEST_F(AccountsOverviewTest, TheTimeOfTodayTakesItsDateOnceTheDayHasTurned) {
    EXPECT_EQ(Rows()[0][AccountsTableModel::kActivityColumn], "09:05:07");
    clock_.Set(LocalTime(clock_.Now(), 1, 0, 0, 30));
    QSignalSpy changed(&overview_.model(), &QAbstractItemModel::dataChanged);
    overview_.model().RefreshTimes();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(Rows()[0][AccountsTableModel::kActivityColumn].endsWith(" 09:05"));
}

TEST_F(AccountsOverviewTest, ButtonsCarryExactlyTheCheckedAccountsAndWaitForOne) {
    ShowActive();
    auto& checkAll = Child<QCheckBox>(overview_, QStringLiteral("checkAllBox"));
    const struct {
        const char* button;
        void (AccountsOverview::*signal)(const QList<quint32>&);
    } buttons[] = {{"startCheckedButton", &AccountsOverview::startRequested},
                   {"pauseCheckedButton", &AccountsOverview::pauseRequested},
                   {"stopCheckedButton", &AccountsOverview::stopRequested}};
    const auto expectButtons = [&](const Uins& checked) {
        for (const auto& b : buttons) {
            SCOPED_TRACE(b.button);
            QPushButton& button = ButtonNamed(b.button);
            ASSERT_EQ(button.isEnabled(), !checked.isEmpty());
            if (checked.isEmpty()) {
                continue;
            }
            QSignalSpy mine(&overview_, b.signal);
            std::vector<std::unique_ptr<QSignalSpy>> others;
            for (const auto& other : buttons) {
                if (other.signal != b.signal) {
                    others.push_back(std::make_unique<QSignalSpy>(&overview_, other.signal));
                }
            }
            QTest::mouseClick(&button, Qt::LeftButton);
            ASSERT_EQ(mine.count(), 1);
            EXPECT_EQ(mine.at(0).at(0).value<Uins>(), checked);
            for (const auto& other : others) {
                EXPECT_EQ(other->count(), 0);
            }
        }
    };

    expectButtons({});
    EXPECT_EQ(checkAll.checkState(), Qt::Unchecked);

    ClickCheckBox(20003);
    Check(20001);
    expectButtons({20001, 20003});  // in the order of the rows, not of the checks
    EXPECT_EQ(checkAll.checkState(), Qt::PartiallyChecked);

    // Part checked: the box checks every row; all checked: it clears every row.
    QTest::mouseClick(&checkAll, Qt::LeftButton);
    EXPECT_EQ(checkAll.checkState(), Qt::Checked);
    expectButtons({20001, 20002, 20003});
    QTest::mouseClick(&checkAll, Qt::LeftButton);
    EXPECT_EQ(checkAll.checkState(), Qt::Unchecked);
    expectButtons({});
    QTest::mouseClick(&checkAll, Qt::LeftButton);
    EXPECT_EQ(checkAll.checkState(), Qt::Checked);

    // The rows of closed accounts take their checks with them, down to none.
    overview_.Remove(20001);
    overview_.Remove(20003);
    expectButtons({20002});
    overview_.Remove(20002);
    expectButtons({});
    EXPECT_FALSE(checkAll.isEnabled());
    EXPECT_EQ(checkAll.checkState(), Qt::Unchecked);
}

TEST_F(AccountsOverviewTest, ADoubleClickOrEnterOnARowOpensThatAccount) {
    ShowActive();
    auto& list = Child<QTableView>(overview_, QStringLiteral("accountList"));
    QSignalSpy opened(&overview_, &AccountsOverview::accountOpened);

    const QModelIndex nick = overview_.model().index(1, AccountsTableModel::kNickColumn);
    // A person's double click: a click, then the second press that the system reports as such.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(nick).center());
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(nick).center());
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened.at(0).at(0).value<quint32>(), 20002u);

    // Through the windows' key filter, which keeps Enter from other lists.
    list.setFocus(Qt::TabFocusReason);
    list.setCurrentIndex(overview_.model().index(2, AccountsTableModel::kStateColumn));
    QTest::keyClick(&list, Qt::Key_Return);
    QTest::keyClick(&list, Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_EQ(opened.count(), 3);
    EXPECT_EQ(opened.at(1).at(0).value<quint32>(), 20003u);
    EXPECT_EQ(opened.at(2).at(0).value<quint32>(), 20003u);
    // Enter opened the account without checking it.
    EXPECT_TRUE(overview_.model().Checked().empty());
}

TEST_F(AccountsOverviewTest, TheKeyboardAloneChecksAnAccountAndReachesTheButtons) {
    ShowActive();
    auto& checkAll = Child<QCheckBox>(overview_, QStringLiteral("checkAllBox"));
    auto& list = Child<QTableView>(overview_, QStringLiteral("accountList"));
    checkAll.setFocus(Qt::TabFocusReason);

    // With nothing checked the buttons are out of the way: Tab goes round list and box.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), &list);
    QTest::keyClick(&list, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), &checkAll);

    // Down to the second row, whichever cell is current, and Space checks that row.
    QTest::keyClick(&checkAll, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), &list);
    QTest::keyClick(&list, Qt::Key_Right);
    QTest::keyClick(&list, Qt::Key_Down);
    ASSERT_EQ(list.currentIndex().row(), 1);
    QTest::keyClick(&list, Qt::Key_Space);
    EXPECT_EQ(overview_.model().Checked(), (std::vector<std::uint32_t>{20002}));

    // The list lets Tab go on to the buttons, in their order; Enter presses the one reached.
    QSignalSpy stopped(&overview_, &AccountsOverview::stopRequested);
    QSignalSpy started(&overview_, &AccountsOverview::startRequested);
    QTest::keyClick(&list, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), &ButtonNamed("startCheckedButton"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), &ButtonNamed("pauseCheckedButton"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), &ButtonNamed("stopCheckedButton"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(stopped.count(), 1);
    EXPECT_EQ(stopped.at(0).at(0).value<Uins>(), (Uins{20002}));
    EXPECT_EQ(started.count(), 0);

    // Round to the box, where Space checks every account.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), &checkAll);
    QTest::keyClick(&checkAll, Qt::Key_Space);
    EXPECT_EQ(overview_.model().Checked(), (std::vector<std::uint32_t>{20001, 20002, 20003}));
    // Shift+Tab goes back the same way.
    QTest::keyClick(&checkAll, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), &ButtonNamed("stopCheckedButton"));
}

// Scripts find every control by its name, and a screen reader reads out another.
TEST_F(AccountsOverviewTest, EveryControlHasANameAndAnAccessibleName) {
    int controls = 0;
    for (const QWidget* widget : overview_.findChildren<QWidget*>()) {
        if ((widget->focusPolicy() & Qt::TabFocus) == 0 || widget->focusProxy() != nullptr) {
            continue;
        }
        ++controls;
        EXPECT_FALSE(widget->objectName().isEmpty()) << widget->metaObject()->className();
        EXPECT_FALSE(widget->accessibleName().isEmpty()) << widget->objectName().toStdString();
    }
    EXPECT_EQ(controls, 5);  // the box, the list and the three buttons
}

}  // namespace
}  // namespace kelvarin::gui::test
