// The game panel's display operations on their own, with no engine: the rows' texts and
// number formats, the log's length, the header, and the panel's own links and hooks.
#include "gui/screens/game_panel.h"

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <thread>

#include "gui/common/web_view.h"
#include "gui/screens/panel_display.h"
#include "gui/screens/panel_table_model.h"
#include "gui_test_support.h"
#include "panel_test_fixture.h"
#include "script_clock.h"

namespace kelvarin::gui::test {
namespace {

// Feeds the game panel hand-made friends, cars and parks and compares the texts that end up in its
// tables, labels and log. The panel is never started, so the tests play the engine's part: they
// call the display methods directly, or in one case through PanelDisplay from a second thread.
// Times are reckoned from this fixed start, which is passed in as "now", so elapsed times come out
// the same on every run. Where the panel finishes its work in the event loop, the test has to wait
// for the result before reading it.
constexpr std::int64_t kNow = kelvarin::test::ScriptClock::kStart;

class GamePanelTest : public ::testing::Test {
protected:
    PlatformSession session_;  // no game behind it

    void SetUp() override {
        // Set before the panel is built, because the panel brings a web view of its own for the
        // notice page.
        WebView::SetDefaultMode(WebView::Mode::kTextBrowser);
        panel_ = std::make_unique<GamePanel>(clock_, account_, session_);
    }

    // Reads a whole row through the model's column count, so a comparison also fails when a column
    // is added or lost.
    static QStringList Row(const PanelTableModel& model, int row) {
        QStringList cells;
        for (int column = 0; column < model.columnCount(); ++column) {
            cells.append(model.Cell(row, column));
        }
        return cells;
    }

    kelvarin::test::ScriptClock clock_;
    AccountRecord account_;
    // Declared last, so it is destroyed first, while the clock, account and session it was built
    // from still exist.
    std::unique_ptr<GamePanel> panel_;
};

// Gold and assets are given in single units; the friend list shows them divided by 10000. Fields
// not set here keep the defaults of Friend.
std::unique_ptr<Friend> MakeFriend(std::string uid, std::string name, std::int32_t gold,
                                   std::int32_t assets, bool parkFull) {
    auto entry = std::make_unique<Friend>();
    entry->uid = std::move(uid);
    entry->name = std::move(name);
    entry->gold = gold;
    entry->assets = assets;
    entry->parkFull = parkFull;
    return entry;
}

// The parking time is given as an age: 3725 means parked 1 hour, 2 minutes and 5 seconds before
// kNow. A negative age puts it in the future.
std::unique_ptr<Car> MakeCar(std::int32_t carId, std::string name, std::int32_t rate,
                             std::int32_t earned, std::int64_t parkedSecondsAgo) {
    auto car = std::make_unique<Car>();
    car->carId = carId;
    car->name = std::move(name);
    car->rate = rate;
    car->earned = earned;
    car->parkTime = static_cast<std::int32_t>(kNow - parkedSecondsAgo);
    return car;
}

// Income and minutes are set independently of each other, and the minutes are stored as given, not
// worked out from a clock as a car's parking time is.
Place MakePlace(std::string ownerUid, std::string ownerName, std::string carName,
                std::int32_t earned, std::int32_t minutes) {
    Place slot;
    slot.carOwnerUid = std::move(ownerUid);
    slot.carOwnerName = std::move(ownerName);
    slot.carName = std::move(carName);
    slot.earned = earned;
    slot.minutes = minutes;
    return slot;
}

TEST_F(GamePanelTest, TheListsHaveTheirColumnsWithTheirWidthsAndTheLastFillsTheList) {
    // Wider than the columns need: the last column takes what is left.
    panel_->setAttribute(Qt::WA_DontShowOnScreen);
    // The friend list's widths add up to 370 and the other two lists' to 310 each, so this window
    // leaves room to spare beside all three.
    panel_->resize(1400, 800);
    panel_->show();
    const struct {
        const char* list;
        QStringList titles;
        std::vector<int> widths;
    } lists[] = {
        {"friendList",
         {"排名", "昵称", "现金(万)", "总资产(万)", "空位", "举报"},
         {38, 100, 70, 72, 40, 50}},
        {"carList", {"车型", "盈利", "收入", "时间", "换停"}, {70, 70, 50, 60, 60}},
        {"slotList", {"车主", "车型", "收入", "时间", "贴条"}, {70, 70, 50, 60, 60}},
    };
    for (const auto& expected : lists) {
        SCOPED_TRACE(expected.list);
        const auto& view = Child<QTableView>(*panel_, QString::fromLatin1(expected.list));
        ASSERT_EQ(view.model()->columnCount(), expected.titles.size());
        const int last = static_cast<int>(expected.titles.size()) - 1;
        for (int column = 0; column <= last; ++column) {
            EXPECT_EQ(view.model()->headerData(column, Qt::Horizontal).toString(),
                      expected.titles[column]);
            // The last column is left out here because it stretches; its listed width is checked
            // below as a minimum only.
            if (column < last) {
                EXPECT_EQ(view.columnWidth(column), expected.widths[static_cast<size_t>(column)]);
            }
        }
        // The stretching happens during layout, which may need some turns of the event loop after
        // show(), hence the wait.
        EXPECT_TRUE(WaitUntil([&] {
            return view.columnViewportPosition(last) + view.columnWidth(last) ==
                   view.viewport()->width();
        })) << "the last column ends at "
            << view.columnViewportPosition(last) + view.columnWidth(last) << ", the list at "
            << view.viewport()->width();
        EXPECT_GE(view.columnWidth(last), expected.widths.back());
    }
    const auto& friends = panel_->friendModel();
    EXPECT_EQ(friends.columns()[2].alignment, Qt::AlignRight);
    EXPECT_EQ(friends.columns()[1].alignment, Qt::AlignHCenter);
}

TEST_F(GamePanelTest, FriendRowsShowRankFiguresInTenThousandsAndTheParksState) {
    FriendList friends;
    // Two decimals for cash and one for assets, both rounded: 1234567 becomes 123.4567 and shows
    // as 123.46, while 98765 becomes 9.8765 and shows as 9.9.
    friends.push_back(MakeFriend("201", "阿明", 1234567, 98765, false));
    friends.push_back(MakeFriend("202", "", 0, 0, true));
    // The name mixes escaped multi-byte UTF-8 with plain text and must reach its cell unchanged.
    // The negative figures round by their size, giving -123.46 and -9.9.
    friends.push_back(
        MakeFriend("203", "\xF0\x9F\x9A\x97\xEE\x80\x80车迷", -1234567, -98765, false));
    // The ends of the 32-bit range must come out in full digits, with neither overflow nor an
    // exponent: 2147483647 shows as 214748.36 and 214748.4.
    friends.push_back(MakeFriend("204", "富翁", INT32_MAX, INT32_MAX, true));
    friends.push_back(MakeFriend("205", "穷人", INT32_MIN, 5, false));
    panel_->ShowFriends(friends);

    const auto& model = panel_->friendModel();
    ASSERT_EQ(model.rowCount(), 5);
    const std::vector<QStringList> expected = {
        {"1", "阿明", "123.46", "9.9", "[      ]", "-"},
        {"2", "", "0.00", "0.0", "[***]", "-"},
        {"3", QString::fromUtf8("\xF0\x9F\x9A\x97\xEE\x80\x80车迷"), "-123.46", "-9.9", "[      ]",
         "-"},
        {"4", "富翁", "214748.36", "214748.4", "[***]", "-"},
        {"5", "穷人", "-214748.36", "0.0", "[      ]", "-"},
    };
    for (int row = 0; row < model.rowCount(); ++row) {
        EXPECT_EQ(Row(model, row), expected[static_cast<size_t>(row)]) << row;
    }
    // The key is the friend's uid. No column shows it, yet it has to stay with its row.
    EXPECT_EQ(model.Key(2), "203");

    // A shorter list drops the rows past its end; ranks follow the engine's order.
    friends.erase(friends.begin());
    panel_->ShowFriends(friends);
    ASSERT_EQ(model.rowCount(), 4);
    EXPECT_EQ(Row(model, 0)[0], "1");
    // The rank is simply the row number plus one, so friend 202 moves up to rank 1 and its key
    // moves with it.
    EXPECT_EQ(model.Key(0), "202");
}

TEST_F(GamePanelTest, ReportMarksFollowTheTargetsAndAMarkWithoutValueLeavesItsRow) {
    FriendList friends;
    friends.push_back(MakeFriend("301", "甲", 0, 0, false));
    friends.push_back(MakeFriend("302", "乙", 0, 0, false));
    friends.push_back(MakeFriend("303", "丙", 0, 0, false));
    panel_->ShowFriends(friends);
    // Both marks have to be set first; otherwise the second call could not show the difference
    // between clearing a mark and leaving it alone.
    panel_->MarkReportTargets({{"301", true}, {"302", true}});

    // Three outcomes in one call: false clears 301, an empty value keeps the mark of 302, and 303
    // is not named at all.
    panel_->MarkReportTargets({{"301", false}, {"302", std::nullopt}});

    const auto& model = panel_->friendModel();
    EXPECT_EQ(model.Cell(0, 5), "-");       // no longer reportable
    EXPECT_EQ(model.Cell(1, 5), "可举报");  // no value: left as it was
    EXPECT_EQ(model.Cell(2, 5), "-");       // not a target
}

TEST_F(GamePanelTest, CarRowsShowRateEarningsElapsedTimeAndWhetherTheCarMayMove) {
    CarList cars;
    cars.push_back(MakeCar(11, "奇瑞QQ", 10, 120, 3725));
    cars.push_back(MakeCar(12, "宝马", 25, 0, 10));
    // Hours are not wrapped into days: two days show as 48 hours.
    cars.push_back(MakeCar(13, "奔驰", 30, 43200, 2 * 86400));
    // This car and the next stand on either side of the limit: after 15 seconds a car may not move
    // yet, after 16 it may.
    cars.push_back(MakeCar(14, "夏利", 1, 5, 15));
    cars.push_back(MakeCar(15, "捷达", 1, 5, 16));
    // Integer division cuts toward zero: -3725 seconds give -1 hour and a rest of -125 seconds,
    // which is -2 minutes. A negative age is below the limit, so the car may not move.
    cars.push_back(MakeCar(16, "", -3, -7, -3725));  // parked "in the future": a clock step back
    panel_->ShowCarList(cars, kNow);

    const auto& model = panel_->carModel();
    const std::vector<QStringList> expected = {
        {"奇瑞QQ", "10金/分", "120", "01时02分", "可换停"},
        {"宝马", "25金/分", "0", "00时00分", "-"},
        {"奔驰", "30金/分", "43200", "48时00分", "可换停"},
        {"夏利", "1金/分", "5", "00时00分", "-"},
        {"捷达", "1金/分", "5", "00时00分", "可换停"},
        {"", "-3金/分", "-7", "-1时-2分", "-"},
    };
    ASSERT_EQ(model.rowCount(), static_cast<int>(expected.size()));
    for (int row = 0; row < model.rowCount(); ++row) {
        EXPECT_EQ(Row(model, row), expected[static_cast<size_t>(row)]) << row;
    }
}

TEST_F(GamePanelTest, TheCarListShowsEveryCarWholeUpToADozenThenScrollsByWholeRows) {
    panel_->setAttribute(Qt::WA_DontShowOnScreen);
    panel_->resize(1000, 680);
    panel_->show();
    const auto& view = Child<QTableView>(*panel_, "carList");
    // One panel takes all the lists in turn, so its height has to follow each new count and not
    // just the first.
    for (const int count : {0, 3, 7, 12, 15}) {
        SCOPED_TRACE(count);
        CarList cars;
        for (int i = 0; i < count; ++i) {
            cars.push_back(MakeCar(100 + i, "车" + std::to_string(i), 1, 1, 100));
        }
        panel_->ShowCarList(cars, kNow);
        const int rowHeight = view.verticalHeader()->defaultSectionSize();
        // The list is never lower than five rows nor higher than twelve: 0 and 3 cars give five
        // rows, 7 gives seven, and 15 gives twelve.
        const int rowsSeen = std::clamp(count, 5, 12);
        ASSERT_TRUE(WaitUntil([&] { return view.viewport()->height() == rowsSeen * rowHeight; }))
            << view.viewport()->height() << " for rows of " << rowHeight;
        if (count > 0) {
            // Checks the lower edge of the last row that should be in sight, so with 15 cars the
            // twelfth must be whole and not cut off.
            const int shownRows = std::min(count, 12);
            EXPECT_LE(view.rowViewportPosition(shownRows - 1) + rowHeight,
                      view.viewport()->height());
        }
    }
}

TEST_F(GamePanelTest, UpdatingACarRefreshesEveryRowOfItsModel) {
    CarList cars;
    cars.push_back(MakeCar(21, "奥迪", 10, 1, 100));
    cars.push_back(MakeCar(22, "大众", 10, 2, 100));
    // The same carId as the first row, with different earnings, so a refresh that stopped at the
    // first match would leave a 3 here.
    cars.push_back(MakeCar(21, "奥迪", 10, 3, 100));
    panel_->ShowCarList(cars, kNow);

    const auto moved = MakeCar(21, "奥迪", 10, 0, 5);
    // Rows are found by carId and rewritten from the car passed in. Five seconds after parking the
    // car may not move, so the mark goes back to a dash as well.
    panel_->UpdateCarRow(*moved, kNow);

    const auto& model = panel_->carModel();
    EXPECT_EQ(Row(model, 0), (QStringList{"奥迪", "10金/分", "0", "00时00分", "-"}));
    EXPECT_EQ(Row(model, 1), (QStringList{"大众", "10金/分", "2", "00时01分", "可换停"}));
    EXPECT_EQ(Row(model, 2), (QStringList{"奥迪", "10金/分", "0", "00时00分", "-"}));
}

TEST_F(GamePanelTest, PlacesShowTheirCarsTicketableAfterFifteenMinutesAndDashesWhenFree) {
    Park scene;
    scene.name = "小红";
    scene.places[0] = MakePlace("401", "阿强", "宝马", 160, 16);
    // Exactly 15 minutes is not enough for a ticket; the neighbour at 16 is the first that
    // qualifies.
    scene.places[1] = MakePlace("402", "阿珍", "奔驰", 150, 15);
    // An empty owner name does not make the place free: the row still shows the car. Place 2 is
    // left untouched and stands for a free one.
    scene.places[3] = MakePlace("403", "", "夏利", 0, 720 * 2);
    panel_->ShowPark(scene, false);

    const auto& model = panel_->slotModel();
    ASSERT_EQ(model.rowCount(), 4);
    EXPECT_EQ(Row(model, 0), (QStringList{"阿强", "宝马", "160", "00时16分", "可贴条"}));
    EXPECT_EQ(Row(model, 1), (QStringList{"阿珍", "奔驰", "150", "00时15分", "-"}));
    // A free place has dashes in four cells, but its ticket cell is empty, which sets it apart
    // from a parked car that cannot be ticketed yet.
    EXPECT_EQ(Row(model, 2), (QStringList{"-", "-", "-", "-", ""}));
    EXPECT_EQ(Row(model, 3), (QStringList{"", "夏利", "0", "24时00分", "可贴条"}));
    EXPECT_EQ(Child<QGroupBox>(*panel_, "slotGroup").title(), "小红的车位");

    // A friend's park offers the way back to the own park; the own park offers ticketing.
    EXPECT_FALSE(Child<QLabel>(*panel_, "mySlotsLink").isHidden());
    // isHidden() is used because the panel itself was never shown: isVisible() would be false for
    // both links, whatever the panel had decided.
    EXPECT_TRUE(Child<QLabel>(*panel_, "stickAllLink").isHidden());
    scene.name = "我";
    // The second argument tells whose park it is, and the links follow it; the name only goes into
    // the title.
    panel_->ShowPark(scene, true);
    EXPECT_TRUE(Child<QLabel>(*panel_, "mySlotsLink").isHidden());
    EXPECT_FALSE(Child<QLabel>(*panel_, "stickAllLink").isHidden());
    EXPECT_EQ(panel_->slotTitle(), "我的车位");
}

TEST_F(GamePanelTest, EarningsRefreshTheCarsAndTheOwnParkButNotAFriendsParkShown) {
    CarList cars;
    cars.push_back(MakeCar(31, "奥迪", 10, 1, 100));
    panel_->ShowCarList(cars, kNow);
    Park own;
    own.name = "我";
    own.places[1] = MakePlace("501", "邻居", "宝马", 10, 1);
    panel_->ShowPark(own, true);

    cars[0]->earned = 77;
    own.places[1].earned = 88;
    own.places[1].minutes = 61;
    // ShowEarnings refreshes rows that are already there; a new car appears only with the next
    // ShowCarList, so the row count stays at one.
    cars.push_back(MakeCar(32, "多出来的", 1, 1, 1));  // a row the list does not have yet
    // An hour later the car's age is 3700 seconds, which shows as 1 hour and 1 minute.
    panel_->ShowEarnings(cars, own, kNow + 3600);
    EXPECT_EQ(Row(panel_->carModel(), 0),
              (QStringList{"奥迪", "10金/分", "77", "01时01分", "可换停"}));
    EXPECT_EQ(panel_->carModel().rowCount(), 1);
    // Income and time are new, while the ticket cell keeps its dash at 61 minutes, although
    // ShowPark marks a place after more than 15.
    EXPECT_EQ(Row(panel_->slotModel(), 1), (QStringList{"邻居", "宝马", "88", "01时01分", "-"}));

    Park friendPark;
    friendPark.name = "小红";
    friendPark.places[1] = MakePlace("601", "阿强", "夏利", 5, 5);
    panel_->ShowPark(friendPark, false);
    // The panel has to remember that the park on view is a friend's: place 1 is taken in both
    // parks, and the own park's 88 must not land in the friend's row.
    panel_->ShowEarnings(cars, own, kNow + 7200);
    EXPECT_EQ(Row(panel_->slotModel(), 1), (QStringList{"阿强", "夏利", "5", "00时05分", "-"}));
}

// The engine refreshes its own park without showing it again; the earnings then meet a park
// whose cars came and went since it was shown.
TEST_F(GamePanelTest, EarningsShowAnOwnParkWhoseCarsChangedAsItNowIs) {
    Park own;
    own.name = "我";
    own.places[1] = MakePlace("501", "邻居", "宝马", 10, 1);
    own.places[3] = MakePlace("503", "老王", "夏利", 20, 2);
    panel_->ShowPark(own, true);

    // A place that has become free must turn into dashes again, with the ticket cell emptied, and
    // not keep the old car's texts.
    own.places[1] = Place{};                                  // the neighbour left
    own.places[2] = MakePlace("502", "路人", "奔驰", 30, 3);  // a car came to an empty place
    own.places[3].earned = 21;
    // No cars were shown in this test, so the empty car list leaves the park as the one thing to
    // refresh.
    panel_->ShowEarnings(CarList{}, own, kNow);
    const auto& model = panel_->slotModel();
    EXPECT_EQ(Row(model, 0), (QStringList{"-", "-", "-", "-", ""}));
    EXPECT_EQ(Row(model, 1), (QStringList{"-", "-", "-", "-", ""}));
    EXPECT_EQ(Row(model, 2), (QStringList{"路人", "奔驰", "30", "00时03分", "-"}));
    EXPECT_EQ(Row(model, 3), (QStringList{"老王", "夏利", "21", "00时02分", "-"}));
}

TEST_F(GamePanelTest, TheLogKeepsTheNewest200LinesNewestFirst) {
    // One line more than the log holds, so exactly the first is dropped and the second becomes the
    // oldest.
    for (int i = 1; i <= 201; ++i) {
        panel_->AddLog("第" + std::to_string(i) + "行");
    }
    const QStringList lines = LogLines(*panel_);
    ASSERT_EQ(lines.size(), 200);
    // Each line begins with a bracketed prefix put there by AddLog, so the tests compare line ends
    // instead of whole lines.
    EXPECT_TRUE(lines.front().endsWith("] 第201行")) << lines.front().toStdString();
    EXPECT_TRUE(lines.back().endsWith("] 第2行")) << lines.back().toStdString();
    EXPECT_TRUE(lines.front().startsWith("[")) << lines.front().toStdString();

    ClickLink(*panel_, "clearLogLink");
    EXPECT_EQ(Child<QListWidget>(*panel_, "logList").count(), 0);
}

// What the engine tells while the window is busy waits as copies, and whatever a newer copy
// replaces is dropped: the window then applies a handful of updates, not the backlog, and
// ends where the engine's last word left it. Log lines are all kept, in order.
TEST_F(GamePanelTest, TheEnginesDisplayKeepsCopiesAndDropsWhatANewerOneReplaces) {
    PanelDisplay& display = panel_->display();
    FriendList friends;
    friends.push_back(MakeFriend("301", "甲", 0, 0, false));
    friends.push_back(MakeFriend("302", "乙", 0, 0, false));
    friends.push_back(MakeFriend("303", "丙", 0, 0, false));
    CarList cars;
    cars.push_back(MakeCar(7, "宝马", 10, 5, 60));
    cars.push_back(MakeCar(8, "奔驰", 20, 6, 60));
    // The test's thread waits in join() and runs no event loop meanwhile, just like a busy window,
    // so the updates can only pile up. Six calls in each of 50 rounds and one more at the end make
    // 301.
    std::thread engine([&] {
        for (int round = 0; round < 50; ++round) {
            display.ShowFriends(friends);
            display.MarkReportTargets({{"301", true}, {"302", true}});
            display.AddLog("第" + std::to_string(round) + "行");
            display.ShowCarList(cars, kNow);
            // Changed between the two calls, so the row update and the earnings carry a newer
            // figure than the car list just before them.
            cars[0]->earned = round;
            display.UpdateCarRow(*cars[0], kNow);
            display.ShowEarnings(cars, Park(), kNow);
        }
        // The engine's records change under it once told: the window shows what was told.
        friends[2]->name = "改了";
        // The last car list and earnings were told with 6, so -1 must not appear; it would if the
        // display kept pointers to the engine's cars.
        cars[1]->earned = -1;
        // No value: 302 keeps the mark told before.
        display.MarkReportTargets({{"301", false}, {"302", std::nullopt}});
    });
    engine.join();
    // Friends, marks, log lines, car list, one row, earnings: nothing of the earlier rounds.
    EXPECT_LE(display.pending(), 6u);
    // Now the event loop runs and the waiting updates are applied to the panel.
    ASSERT_TRUE(WaitUntil([&] { return display.pending() == 0; }));

    const auto& friendModel = panel_->friendModel();
    ASSERT_EQ(friendModel.rowCount(), 3);
    EXPECT_EQ(friendModel.Cell(2, 1), "丙");
    EXPECT_EQ(friendModel.Cell(0, 5), "-");
    // Waiting marks have to be merged per friend, not replaced as a whole: the last call has no
    // value for 302, so its earlier true must survive.
    EXPECT_EQ(friendModel.Cell(1, 5), "可举报");
    EXPECT_EQ(friendModel.Cell(2, 5), "-");
    const auto& carModel = panel_->carModel();
    ASSERT_EQ(carModel.rowCount(), 2);
    // The last round set 49, and the row update and earnings must be applied after the car list
    // for it to remain.
    EXPECT_EQ(carModel.Cell(0, 2), "49");
    EXPECT_EQ(carModel.Cell(1, 2), "6");
    const QStringList lines = LogLines(*panel_);
    // Log lines wait together as one entry but are not thinned out: all 50 arrive, the newest at
    // the front.
    ASSERT_EQ(lines.size(), 50);
    EXPECT_TRUE(lines.front().endsWith("] 第49行")) << lines.front().toStdString();
    EXPECT_TRUE(lines.back().endsWith("] 第0行")) << lines.back().toStdString();
}

TEST_F(GamePanelTest, TheHeaderShowsTheUsersFiguresOnceTheChangeIsHandled) {
    // The figures all differ, so two labels that were swapped would be noticed.
    Friend user;
    user.name = "车神";
    user.gold = 123456;
    user.exp = 7;
    user.assets = -5;
    user.level = 12;
    user.rank = 3;
    user.carNum = 4;
    user.doubleCards = 5;
    user.deconfisCards = 6;
    user.tryCarCards = 8;
    user.partsPicked = 2;
    QSignalSpy changed(panel_.get(), &GamePanel::userInfoChanged);
    panel_->ShowUserInfo(user);
    // The nickname is in the account record as soon as the call returns, while the labels are read
    // only after the signal.
    EXPECT_EQ(account_.Snapshot().nick, "车神");
    // wait() counts only a signal that arrives while it runs, so the signal has to come through
    // the event loop and not from inside ShowUserInfo.
    ASSERT_TRUE(changed.wait(5000));

    // Unlike the friend list, the header shows cash and assets in single units, undivided.
    const std::vector<std::pair<const char*, const char*>> labels = {
        {"cash", "123456"},   {"exp", "7"},  {"assets", "-5"},     {"level", "12"},
        {"rank", "3"},        {"cars", "4"}, {"doubleCards", "5"}, {"deconfisCards", "6"},
        {"tryCarCards", "8"}, {"parts", "2"}};
    for (const auto& [name, text] : labels) {
        EXPECT_EQ(Child<QLabel>(*panel_, name).text(), text) << name;
    }
}

TEST_F(GamePanelTest, StartPauseTogglesAndLogsEachTurn) {
    auto& button = Child<QPushButton>(*panel_, "startButton");
    ASSERT_FALSE(panel_->paused());  // startNow is set by default
    button.click();
    EXPECT_TRUE(panel_->paused());
    // The button names what the next click will do, not the present state.
    EXPECT_EQ(button.text(), "开始");
    button.click();
    EXPECT_FALSE(panel_->paused());
    EXPECT_EQ(button.text(), "暂停");
    const QStringList lines = LogLines(*panel_);
    // Newest first, so the pause is at index 1 and the restart at index 0.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].endsWith("] 暂停挂机, 点击“开始”继续 ..."));
    EXPECT_TRUE(lines[0].endsWith("] 重新开始挂机 ..."));
}

TEST_F(GamePanelTest, ACaptchaRequestAsksThePromptAndKeepsAConfirmedAnswer) {
    std::vector<QString> asked;
    std::optional<QString> answer = QStringLiteral("abcd");
    // The prompt captures `answer` by reference, so changing that variable decides what the next
    // request gets back.
    panel_->SetCaptchaPrompt([&](QWidget* parent, const QString& uin, const QString&) {
        EXPECT_EQ(parent, panel_.get());
        asked.push_back(uin);
        return answer;
    });
    panel_->OnCaptchaRequest(10001);
    EXPECT_EQ(panel_->captchaAnswer(), "abcd");
    // An empty result stands for a prompt closed without an answer; the panel then keeps the one
    // it had.
    answer.reset();
    panel_->OnCaptchaRequest(10002);
    EXPECT_EQ(panel_->captchaAnswer(), "abcd");
    EXPECT_EQ(asked, (std::vector<QString>{"10001", "10002"}));
}

TEST_F(GamePanelTest, EveryControlHasAnAccessibleName) {
    for (const QWidget* widget : panel_->findChildren<QWidget*>()) {
        // Widgets without a name, and those whose names begin with qt_, which Qt creates inside
        // its own controls, are passed over. Any other named widget added to the panel needs an
        // accessible name.
        if (!widget->objectName().isEmpty() && !widget->objectName().startsWith("qt_")) {
            EXPECT_FALSE(widget->accessibleName().isEmpty()) << widget->objectName().toStdString();
        }
    }
}

}  // namespace
}  // namespace kelvarin::gui::test
